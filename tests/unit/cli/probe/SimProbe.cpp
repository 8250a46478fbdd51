/*
 * Registers SimProbe as the simulated device's Probe area, and adds a "probe" scripted event whose
 * check requires a string "value" and whose player stores it in that area.
 */
#include "probe/ProbeArea.h"

#include "platform/DeviceAreas.h"
#include "platform/sim/SimEventKinds.h"

namespace zarvel::testing {

ZV_REGISTER_DEVICE_AREA(platform::sim::SimDevice, Probe, SimProbe);

namespace {

void playProbe(platform::sim::SimDevice& device, const nlohmann::json& event)
{
    device.area<SimProbe>().value = event.at("value").get<std::string>();
}

}  // namespace

ZV_REGISTER_SIM_EVENT(
    "probe", [](const auto& event) { return platform::sim::requireString(event, "value"); }, playProbe);

}  // namespace zarvel::testing
