/*
 * Tracks the accelerometer orientation that the sensor service publishes on the system bus. start
 * makes a proxy asynchronously, and onProxyReady then claims the accelerometer, watches property
 * changes and reads the cached value. readOrientation maps that value through deviceOrientation
 * and reports it only when the number differs from the last one. The destructor cancels a pending
 * proxy creation and gives the claim back.
 */
#include "platform/linux/IioOrientationSensor.h"

#include <cstring>

namespace zarvel::platform::linux_backend {

namespace {
constexpr const char* kService = "net.hadess.SensorProxy";
constexpr const char* kPath = "/net/hadess/SensorProxy";
}  // namespace

IioOrientationSensor::IioOrientationSensor(Changed changed)
    : changed_(std::move(changed)), cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

IioOrientationSensor::~IioOrientationSensor()
{
    // Cancelling first makes a proxy creation still in flight finish with an error, so
    // onProxyReady returns before it could touch this destroyed object.
    g_cancellable_cancel(cancellable_.get());
    if (proxy_) {
        g_signal_handlers_disconnect_by_data(proxy_.get(), this);
        // Gives the claim back; fire and forget, the service also notices us leaving.
        g_dbus_proxy_call(proxy_.get(), "ReleaseAccelerometer", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                          nullptr, nullptr);
    }
}

// Matching is exact and case-sensitive: "Normal", "undefined" and null all give 0.
int IioOrientationSensor::deviceOrientation(const char* name)
{
    if (!name)
        return 0;
    if (std::strcmp(name, "normal") == 0)
        return 1;
    if (std::strcmp(name, "bottom-up") == 0)
        return 2;
    if (std::strcmp(name, "right-up") == 0)
        return 3;
    if (std::strcmp(name, "left-up") == 0)
        return 4;
    return 0;
}

void IioOrientationSensor::start()
{
    if (started_)
        return;
    // Set before the call, so a second start makes no second proxy.
    started_ = true;
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kService, kPath,
                             kService, cancellable_.get(), onProxyReady, this);
}

void IioOrientationSensor::onProxyReady(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    auto* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
    if (!proxy) {
        // Cancelled means we are gone already: touch nothing.
        g_clear_error(&error);
        return;
    }
    auto* self = static_cast<IioOrientationSensor*>(data);
    self->proxy_ = GRef<GDBusProxy>::adopt(proxy);
    g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(onPropertiesChanged), self);
    // The claim's reply is not awaited; new values come in as property changes on the proxy.
    g_dbus_proxy_call(proxy, "ClaimAccelerometer", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable_.get(),
                      nullptr, nullptr);
    // Reads whatever the proxy cached when it was made, so an orientation already known is
    // reported without waiting for a change.
    self->readOrientation();
}

void IioOrientationSensor::onPropertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer self)
{
    static_cast<IioOrientationSensor*>(self)->readOrientation();
}

void IioOrientationSensor::readOrientation()
{
    int orientation = 0;
    if (auto* value = g_dbus_proxy_get_cached_property(proxy_.get(), "AccelerometerOrientation")) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            orientation = deviceOrientation(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
    }
    // orientation_ starts at 0, so a first read with no property or an unknown name reports
    // nothing, and a repeated value is not reported again.
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    if (changed_)
        changed_();
}

}  // namespace zarvel::platform::linux_backend
