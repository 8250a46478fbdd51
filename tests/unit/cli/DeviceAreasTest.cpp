/*
 * Checks SimDevice's per-device areas. area<T>() makes one object on first use and returns it
 * whether asked for by the interface Probe or the backend SimProbe. findArea gives null for a type
 * without a backend, while area throws logic_error. Areas are destroyed while the device's log is
 * still usable, and a scripted event kind registered for an area is played through SimEventPlayer.
 */
#include <gtest/gtest.h>

#include <deque>

#include "cli/PlatformEventKinds.h"
#include "platform/sim/RecordingLog.h"
#include "probe/ProbeArea.h"

namespace zarvel::testing {
namespace {

// No backend is registered for this type.
class Unregistered {
public:
    virtual ~Unregistered() = default;
};

TEST(DeviceAreas, TheInterfaceAndTheBackendNameOneObjectMadeOnFirstUse)
{
    platform::sim::SimDevice device;
    auto& probe = device.area<Probe>();
    EXPECT_EQ(probe.reading(), "made");
    EXPECT_EQ(&device.area<SimProbe>(), &probe);
    device.area<SimProbe>().value = "changed";
    EXPECT_EQ(device.area<Probe>().reading(), "changed");
}

TEST(DeviceAreas, EachDeviceHasItsOwn)
{
    platform::sim::SimDevice first;
    platform::sim::SimDevice second;
    EXPECT_NE(&first.area<Probe>(), &second.area<Probe>());
}

TEST(DeviceAreas, AnAreaWithoutABackendIsNoneOrAWiringMistake)
{
    platform::sim::SimDevice device;
    EXPECT_EQ(device.findArea<Unregistered>(), nullptr);
    EXPECT_THROW(device.area<Unregistered>(), std::logic_error);
}

// The area's destructor writes "probe gone" to the device's log. That line can only appear if the
// area goes before the device is torn down. The log lives outside the block so it can be read
// afterwards.
TEST(DeviceAreas, AreasGoBeforeTheDeviceTheyUse)
{
    platform::sim::RecordingLog outside;
    {
        platform::sim::SimDevice device;
        device.setLog(outside);
        device.area<Probe>();
    }
    EXPECT_EQ(outside.lines, std::vector<std::string>{"probe gone"});
}

TEST(DeviceAreas, ScriptedEventKindsOfAnAreaReachThePlayer)
{
    platform::sim::SimDevice device;
    cli::PlatformEventTargets targets;
    targets.device = &device;
    cli::SimEventPlayer player;
    cli::addPlatformEventKinds(player, targets);

    EXPECT_EQ(player.load(R"({"at": 0, "event": "probe"})", "s"), "s:1: \"value\" must be a non-empty text");
    ASSERT_EQ(player.load(R"({"at": 0, "event": "probe", "value": "played"})", "s"), std::nullopt);
    std::deque<std::function<void()>> pending;
    // The scheduler ignores each delay and queues the callback. The loop then runs callbacks in
    // order, including any queued while running.
    player.start([&pending](std::chrono::milliseconds, std::function<void()> callback) {
        pending.push_back(std::move(callback));
    });
    while (!pending.empty()) {
        auto next = std::move(pending.front());
        pending.pop_front();
        next();
    }
    EXPECT_EQ(device.area<Probe>().reading(), "played");
}

}  // namespace
}  // namespace zarvel::testing
