/*
 * Registers the application and device event kinds with the simulator's script player. Each kind
 * pairs a check of the event's fields (empty when it has none) with an action. Actions reach the
 * app only through `targets`, captured by reference, and do nothing while the pointer or quit
 * function they need is unset, so a script can be checked before the app has launched and played
 * once it has.
 */
#include "cli/PlatformEventKinds.h"

#include "cli/DeviceEventKinds.h"

namespace zarvel::cli {

namespace {

using Event = SimEventPlayer::Event;

// Builds a kind with no fields to check; `act` is copied in, while `targets` is captured by
// reference and must outlive the player.
SimEventPlayer::Kind lifecycleKind(PlatformEventTargets& targets,
                                   std::function<void(platform::ApplicationLifecycle&)> act)
{
    return {{}, [&targets, act](const Event&) {
                if (targets.lifecycle)
                    act(*targets.lifecycle);
            }};
}

}  // namespace

void addPlatformEventKinds(SimEventPlayer& player, PlatformEventTargets& targets)
{
    player.addKind("focus-lost", lifecycleKind(targets, [](auto& lifecycle) { lifecycle.focusChanged(false); }));
    player.addKind("focus-gained", lifecycleKind(targets, [](auto& lifecycle) { lifecycle.focusChanged(true); }));
    player.addKind("hidden", lifecycleKind(targets, [](auto& lifecycle) { lifecycle.visibilityChanged(false); }));
    player.addKind("shown", lifecycleKind(targets, [](auto& lifecycle) { lifecycle.visibilityChanged(true); }));
    player.addKind("memory-warning", lifecycleKind(targets, [](auto& lifecycle) {
                       lifecycle.delegate().applicationDidReceiveMemoryWarning();
                   }));
    // The url field is checked as a string before play, so the action can read it directly.
    player.addKind("open-url", {[](const Event& event) { return requireString(event, "url"); },
                                [&targets](const Event& event) {
                                    if (targets.lifecycle)
                                        targets.lifecycle->delegate().handleOpenURL(event.at("url").get<std::string>());
                                }});
    player.addKind("terminate", {{}, [&targets](const Event&) {
                                     if (targets.quit)
                                         targets.quit();
                                 }});
    // The value is checked as an integer with bounds 0 and 6 before the device is turned.
    player.addKind("orientation", {[](const Event& event) { return requireInteger(event, "value", 0, 6); },
                                   [&targets](const Event& event) {
                                       if (targets.device)
                                           targets.device->rotate(event.at("value").get<int>());
                                   }});
    addDeviceEventKinds(player, targets);
    // The kinds simulated areas register themselves (platform/sim/SimEventKinds.h).
    for (const auto& [name, kind] : platform::sim::SimEventKinds::shared().all()) {
        player.addKind(name, {kind.check, [&targets, play = kind.play](const Event& event) {
                                  if (targets.device)
                                      play(*targets.device, event);
                              }});
    }
}

}  // namespace zarvel::cli
