#pragma once

#include <geoclue.h>
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Location.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// Positions from GeoClue 2 on the system bus. Nothing is asked of GeoClue until someone
// asks for a position, and then only asynchronously: an app that never asks never waits,
// and a machine without GeoClue costs one D-Bus question. Permission is GeoClue's agent's
// to give (GNOME Shell, Phosh): a refusal arrives as a failure with the "denied" code.
class GeoClueLocation {
public:
    using Fix = std::function<void(const LocationFix&)>;
    using Failed = std::function<void(const LocationError&)>;

    GeoClueLocation(Fix fix, Failed failed);
    ~GeoClueLocation();
    GeoClueLocation(const GeoClueLocation&) = delete;
    GeoClueLocation& operator=(const GeoClueLocation&) = delete;

    // Finds out whether GeoClue is there (running or startable) and can locate at all;
    // `done` runs once that is known.
    void probe(std::function<void()> done);
    // None until the first probe has finished.
    std::optional<bool> servicesEnabled() const { return servicesEnabled_; }
    AuthorizationStatus authorization() const { return authorization_; }

    // Starts a session for the app of that desktop id; each fix goes to `fix`.
    void start(const std::string& desktopId);
    void stop();
    bool running() const { return static_cast<bool>(session_); }
    // Apply to the running session and to later ones.
    void setDistanceThreshold(unsigned metres);
    void setAccuracyLevel(GClueAccuracyLevel level);

    static GClueAccuracyLevel accuracyLevelFor(LocationAccuracy accuracy);
    // GeoClue marks what it does not know with its own values (an altitude of -DBL_MAX);
    // they become the "unknown" of a fix.
    static LocationFix fixFrom(GClueLocation* location);

private:
    static void onBus(GObject*, GAsyncResult* result, gpointer self);
    static void onHasOwner(GObject* bus, GAsyncResult* result, gpointer self);
    static void onActivatable(GObject* bus, GAsyncResult* result, gpointer self);
    static void onAvailableLevel(GObject* bus, GAsyncResult* result, gpointer self);
    static void onSimpleReady(GObject*, GAsyncResult* result, gpointer self);
    static void onLocationChanged(GObject*, GParamSpec*, gpointer self);
    static void onClientOwnerChanged(GObject*, GParamSpec*, gpointer self);
    void askAvailableLevel();
    void probeFinished(bool enabled);
    void sessionFailed(const GError* error);
    void deliverCurrent();

    Fix fix_;
    Failed failed_;
    GRef<GCancellable> cancellable_;
    GRef<GDBusConnection> bus_;
    std::optional<bool> servicesEnabled_;
    AuthorizationStatus authorization_ = kAuthorizationNotDetermined;
    std::vector<std::function<void()>> waiting_;
    bool probing_ = false;

    // One session: its own cancellable, cancelled by stop(), and the client once it runs.
    GRef<GCancellable> session_;
    GRef<GClueSimple> simple_;
    unsigned distanceThreshold_ = 0;
    GClueAccuracyLevel accuracyLevel_ = GCLUE_ACCURACY_LEVEL_EXACT;
};

}  // namespace zarvel::platform::linux_backend
