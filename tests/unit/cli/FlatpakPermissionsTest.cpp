/*
 * Checks the sandbox finish arguments that flatpakFinishArgs builds from a list of service names
 * and a flag for reaching external hosts. Every expected result begins with the four window
 * arguments in kWindow and then lists what the given services need. The table test compares whole
 * vectors, so extra, missing, reordered or repeated arguments all fail. The second test builds
 * arguments for every listed service with hosts on, and scans each argument for broad filesystem,
 * bus and device grants.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/FlatpakPermissions.h"

namespace zarvel::cli {
namespace {

// These four arguments come first in every result, whatever the services. withWindow appends each
// case's expectation after them.
const std::vector<std::string> kWindow = {"--socket=wayland", "--socket=fallback-x11", "--share=ipc", "--device=dri"};

// Builds a full expected vector by copying kWindow and appending more. For example,
// withWindow({"--share=network"}) gives five arguments with the network share last.
std::vector<std::string> withWindow(std::vector<std::string> more)
{
    std::vector<std::string> all = kWindow;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// One table row. name labels a failure, services and reachesHosts are the inputs, and expected
// lists only what follows the window arguments.
struct Case {
    const char* name;
    std::vector<std::string> services;
    bool reachesHosts;
    std::vector<std::string> expected;
};

TEST(FlatpakPermissionsTest, EachMappedServiceGetsWhatItsBackendReachesAndNothingMore)
{
    // Some services share one backend: accelerometer and motion, or transfers together with hosts.
    // Those rows expect a single argument, so shared needs must appear once. Differently cased
    // names map like lower-case ones, and unknown names add nothing.
    const std::vector<Case> cases = {
        {"only the app's own files and dialogs",
         {"com.zarvel.app", "com.zarvel.debugconsole", "com.zarvel.file", "com.zarvel.splashscreen"},
         false,
         {}},
        {"location and pictures through the portals", {"com.zarvel.camera"}, false, {}},
        {"a whitelist of hosts", {}, true, {"--share=network"}},
        {"transfers", {"com.zarvel.filetransfer"}, false, {"--share=network"}},
        {"transfers and hosts share one network", {"com.zarvel.filetransfer"}, true, {"--share=network"}},
        {"sound and recording", {"com.zarvel.media", "com.zarvel.capture"}, false, {"--socket=pulseaudio"}},
        {"battery", {"com.zarvel.battery"}, false, {"--system-talk-name=org.freedesktop.UPower"}},
        {"network status", {"com.zarvel.connection"}, false, {"--system-talk-name=org.freedesktop.NetworkManager"}},
        {"sensors, once",
         {"com.zarvel.accelerometer", "com.zarvel.motion"},
         false,
         {"--system-talk-name=net.hadess.SensorProxy"}},
        {"the compass of location", {"com.zarvel.geolocation"}, false, {"--system-talk-name=net.hadess.SensorProxy"}},
        {"vibration", {"com.zarvel.notification"}, false, {"--talk-name=org.sigxcpu.Feedback"}},
        {"the address book",
         {"com.zarvel.contacts"},
         false,
         {"--talk-name=org.gnome.evolution.dataserver.Sources5",
          "--talk-name=org.gnome.evolution.dataserver.AddressBook10"}},
        {"service names in any case", {"COM.Zarvel.Battery"}, false, {"--system-talk-name=org.freedesktop.UPower"}},
        {"an unknown service", {"org.example.custom"}, false, {}},
    };
    // Exact vector equality, so any difference fails, and the failure message names the row.
    for (const auto& each : cases)
        EXPECT_EQ(flatpakFinishArgs(each.services, each.reachesHosts), withWindow(each.expected)) << each.name;
}

TEST(FlatpakPermissionsTest, NoServiceReachesTheHomeFolderOrTheWholeBus)
{
    // Fifteen service names, used together with reachesHosts true, so that the widest combination
    // is scanned.
    std::vector<std::string> everything = {"com.zarvel.app",          "com.zarvel.debugconsole",  "com.zarvel.file",
                                           "com.zarvel.filetransfer", "com.zarvel.notification",  "com.zarvel.battery",
                                           "com.zarvel.connection",   "com.zarvel.accelerometer", "com.zarvel.motion",
                                           "com.zarvel.splashscreen", "com.zarvel.geolocation",   "com.zarvel.contacts",
                                           "com.zarvel.camera",       "com.zarvel.capture",       "com.zarvel.media"};
    // Each check is a substring search. Any form of --filesystem fails, not only a particular
    // value.
    for (const auto& argument : flatpakFinishArgs(everything, true)) {
        EXPECT_EQ(argument.find("--filesystem"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("--socket=session-bus"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("--socket=system-bus"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("--device=all"), std::string::npos) << argument;
    }
}

}  // namespace
}  // namespace zarvel::cli
