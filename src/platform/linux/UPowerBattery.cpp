/*
 * Reports the battery state from UPower's display device. startMonitoring creates a client
 * asynchronously. onClientReady and watchDisplayDevice then connect to the device's notify signal,
 * and each notification rereads state, percentage and presence and reports them through show.
 * stopMonitoring cancels a pending creation, disconnects the handler and drops the objects, and
 * the destructor calls it. A failure is logged and reported as Unknown with level -1.
 */
#include "platform/linux/UPowerBattery.h"

#include <string>

namespace zarvel::platform::linux_backend {

UPowerBattery::UPowerBattery(NotificationCenter& notifications, Log& log) : Battery(notifications), log_(log) {}

UPowerBattery::~UPowerBattery()
{
    // The notify handler and the pending callback hold this object as a raw pointer, so both are
    // cut off before it goes away.
    stopMonitoring();
}

BatteryState UPowerBattery::stateFor(UpDeviceState state, bool present)
{
    // An absent device is Unknown whatever state it claims.
    if (!present)
        return BatteryState::Unknown;
    switch (state) {
    case UP_DEVICE_STATE_CHARGING:
    // On the charger but not charging (held below a charge threshold): plugged in all the same.
    case UP_DEVICE_STATE_PENDING_CHARGE:
        return BatteryState::Charging;
    case UP_DEVICE_STATE_FULLY_CHARGED:
        return BatteryState::Full;
    case UP_DEVICE_STATE_DISCHARGING:
    case UP_DEVICE_STATE_EMPTY:
    case UP_DEVICE_STATE_PENDING_DISCHARGE:
        return BatteryState::Unplugged;
    // UP_DEVICE_STATE_UNKNOWN and any unlisted state end up here.
    default:
        return BatteryState::Unknown;
    }
}

void UPowerBattery::startMonitoring()
{
    cancellable_ = GRef<GCancellable>::adopt(g_cancellable_new());
    // this is passed raw; the cancellable lets stopMonitoring abandon the creation before the
    // object is gone.
    up_client_new_async(cancellable_.get(), &UPowerBattery::onClientReady, this);
}

void UPowerBattery::stopMonitoring()
{
    if (cancellable_)
        g_cancellable_cancel(cancellable_.get());
    cancellable_.reset();
    // The handler is disconnected only when one was connected, and the id is cleared so a second
    // stop does nothing.
    if (displayDevice_ && notifyHandler_)
        g_signal_handler_disconnect(displayDevice_.get(), notifyHandler_);
    notifyHandler_ = 0;
    displayDevice_.reset();
    client_.reset();
    // Nothing is measured while monitoring is off; no one hears of this reset.
    forgetReadings();
    answered_ = false;
}

void UPowerBattery::onClientReady(GObject*, GAsyncResult* result, gpointer data)
{
    GError* rawError = nullptr;
    UpClient* client = up_client_new_finish(result, &rawError);
    GErrorPtr error(rawError);
    // A cancelled session's object may be gone: touch nothing.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<UPowerBattery*>(data);
    if (!client) {
        self->fail("cannot reach UPower", error.get());
        return;
    }
    self->watchDisplayDevice(client);
}

void UPowerBattery::watchDisplayDevice(UpClient* client)
{
    // The client's reference from up_client_new_finish is adopted here.
    client_ = GRef<UpClient>::adopt(client);
    // libupower-glib offers the display device only through a short synchronous call to the
    // local UPower service; it is made once per session.
    displayDevice_ = GRef<UpDevice>::adopt(up_client_get_display_device(client));
    if (!displayDevice_) {
        fail("UPower has no display device", nullptr);
        return;
    }
    notifyHandler_ = g_signal_connect(displayDevice_.get(), "notify", G_CALLBACK(&UPowerBattery::onDeviceNotify), this);
    readDisplayDevice();
}

void UPowerBattery::onDeviceNotify(GObject*, GParamSpec*, gpointer data)
{
    static_cast<UPowerBattery*>(data)->readDisplayDevice();
}

void UPowerBattery::readDisplayDevice()
{
    // These defaults stand if the device does not fill a property.
    guint state = UP_DEVICE_STATE_UNKNOWN;
    gdouble percentage = -1.0;
    gboolean present = FALSE;
    g_object_get(displayDevice_.get(), "state", &state, "percentage", &percentage, "is-present", &present, nullptr);
    BatteryState mapped = stateFor(static_cast<UpDeviceState>(state), present);
    // A percentage of 57.0 gives a level of 0.57; an Unknown state or a negative percentage gives
    // -1.
    float level = mapped == BatteryState::Unknown || percentage < 0 ? -1.0f : static_cast<float>(percentage / 100.0);
    show(mapped, level);
}

void UPowerBattery::show(BatteryState state, float level)
{
    // answered_ is set by every report, failures included, and is cleared only by stopMonitoring.
    answered_ = true;
    report(state, level);
}

void UPowerBattery::fail(const char* what, const GError* error)
{
    // For example: "Battery: cannot reach UPower: <GLib message>; the battery state is unknown".
    log_.write(std::string("Battery: ") + what + (error ? std::string(": ") + error->message : std::string()) +
               "; the battery state is unknown");
    show(BatteryState::Unknown, -1.0f);
}

}  // namespace zarvel::platform::linux_backend
