#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The device orientation iio-sensor-proxy reads from the accelerometer, over D-Bus on the
// system bus. Everything is asynchronous so that start-up never waits for the service;
// without it (or without an accelerometer) the orientation stays 0, cannot tell.
class IioOrientationSensor {
public:
    using Changed = std::function<void()>;

    explicit IioOrientationSensor(Changed changed);
    ~IioOrientationSensor();
    IioOrientationSensor(const IioOrientationSensor&) = delete;
    IioOrientationSensor& operator=(const IioOrientationSensor&) = delete;

    // Connects and claims the accelerometer; `changed` runs on each new orientation.
    void start();
    int orientation() const { return orientation_; }

    // "normal" 1, "bottom-up" 2, "right-up" 3 (landscape left: the right edge up), "left-up"
    // 4, anything else 0.
    static int deviceOrientation(const char* name);

private:
    static void onProxyReady(GObject*, GAsyncResult* result, gpointer self);
    static void onPropertiesChanged(GDBusProxy*, GVariant* changed, GStrv, gpointer self);
    void readOrientation();

    Changed changed_;
    GRef<GCancellable> cancellable_;
    GRef<GDBusProxy> proxy_;
    int orientation_ = 0;
    bool started_ = false;
};

}  // namespace zarvel::platform::linux_backend
