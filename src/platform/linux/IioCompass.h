#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The compass of iio-sensor-proxy, over D-Bus on the system bus. The service gives the
// compass to a claimer it trusts only (on most systems the geoclue user): a compass the
// service has but will not give us counts as no compass. Everything is asynchronous.
class IioCompass {
public:
    using Reading = std::function<void(double degrees)>;
    using Failed = std::function<void(const std::string& reason)>;

    IioCompass(Reading reading, Failed failed);
    ~IioCompass();
    IioCompass(const IioCompass&) = delete;
    IioCompass& operator=(const IioCompass&) = delete;

    // Finds out whether there is a compass we may read; `done` runs once that is known.
    void probe(std::function<void()> done);
    // None until the first probe has finished.
    std::optional<bool> available() const { return available_; }

    // Claims the compass; each new heading goes to `reading`. A claim the service refuses,
    // or the service going away, goes to `failed`.
    void start();
    void stop();

private:
    static void onProxyReady(GObject*, GAsyncResult* result, gpointer self);
    static void onProbeClaimed(GObject* proxy, GAsyncResult* result, gpointer self);
    static void onStartClaimed(GObject* proxy, GAsyncResult* result, gpointer self);
    static void onPropertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer self);
    static void onOwnerChanged(GObject*, GParamSpec*, gpointer self);
    void connectAt(size_t pathIndex);
    void callClaim(const char* method, GAsyncReadyCallback done);
    void probeFinished(bool available);
    void readHeading();
    bool hasCompass() const;

    Reading reading_;
    Failed failed_;
    GRef<GCancellable> cancellable_;
    GRef<GDBusProxy> proxy_;
    size_t object_ = 0;  // which of the places the compass is served at
    std::optional<bool> available_;
    std::vector<std::function<void()>> waiting_;
    bool probing_ = false;
    bool running_ = false;
};

}  // namespace zarvel::platform::linux_backend
