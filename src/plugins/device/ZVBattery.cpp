#include "plugins/device/ZVBattery.h"

#include <cmath>

#include "bridge/PluginFactory.h"
#include "bridge/QueueAdditions.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVBattery);

using platform::BatteryState;

ZVBattery::ZVBattery(const PluginContext& context) : ZVPlugin(context) {}

ZVBattery::~ZVBattery()
{
    Value arguments = Value::array();
    Value options = absentValue();
    stop(arguments, options);
}

const ZVPlugin::ActionTable& ZVBattery::actions() const
{
    static const ActionTable table = actionTable<ZVBattery>({
        {"start:withDict:", &ZVBattery::start},
        {"stop:withDict:", &ZVBattery::stop},
    });
    return table;
}

void ZVBattery::start(Value& arguments, Value&)
{
    // Read in place: the id stays in the list. A later start moves the answers to its own
    // callback; the earlier one is left as it is, not closed.
    auto head = queueHead(arguments);
    callbackId_ = head && head->is_string() ? std::optional(head->get<std::string>()) : std::nullopt;

    auto& battery = device().battery();
    if (battery.isBatteryMonitoringEnabled())
        return;
    battery.setBatteryMonitoringEnabled(true);
    auto& center = device().notifications();
    auto handler = [this](const platform::Notification& notification) { updateBatteryStatus(notification); };
    stateObservation_ = center.observe(platform::kBatteryStateDidChange, handler);
    levelObservation_ = center.observe(platform::kBatteryLevelDidChange, handler);
}

void ZVBattery::stop(Value&, Value&)
{
    if (callbackId_)
        answer(false);
    callbackId_.reset();
    device().battery().setBatteryMonitoringEnabled(false);
    stateObservation_.reset();
    levelObservation_.reset();
}

void ZVBattery::updateBatteryStatus(const platform::Notification&)
{
    if (callbackId_)
        answer(true);
}

namespace {

// The level travels as a single-precision fraction, whose error shows in its percentage
// (15 % as 15.000000953674316). No battery reports finer than a ten-thousandth of a
// percent, so rounding there gives the page the percentage the platform measured.
double percentOf(float level)
{
    return std::round(static_cast<double>(level * 100.0f) * 1e4) / 1e4;
}

}  // namespace

Value ZVBattery::getBatteryStatus()
{
    auto& battery = device().battery();
    BatteryState state = battery.batteryState();
    float level = battery.batteryLevel();
    Value status = Value::object();
    if (state != BatteryState::Unknown && level != -1.0f)
        status["level"] = percentOf(level);
    else
        status["level"] = nullptr;
    status["isPlugged"] = state == BatteryState::Charging || state == BatteryState::Full;
    return status;
}

void ZVBattery::answer(bool keepCallback)
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, getBatteryStatus());
    result.setKeepCallbackAsBool(keepCallback);
    writeJavascript(result.toSuccessCallbackString(*callbackId_));
}

}  // namespace zarvel
