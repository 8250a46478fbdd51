#include "cli/FlatpakPermissions.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace zarvel::cli {

namespace {

constexpr std::string_view kNetwork = "--share=network";
constexpr std::string_view kSound = "--socket=pulseaudio";
constexpr std::string_view kSensors = "--system-talk-name=net.hadess.SensorProxy";

struct ServicePermission {
    std::string_view service;
    std::string_view argument;
};

// A service absent from this table needs nothing outside the sandbox: the app's own files,
// dialogs, the console, the splash screen, and location and pictures through the portals.
constexpr ServicePermission kPermissions[] = {
    {"com.zarvel.filetransfer", kNetwork},
    {"com.zarvel.media", kSound},
    {"com.zarvel.capture", kSound},
    {"com.zarvel.battery", "--system-talk-name=org.freedesktop.UPower"},
    {"com.zarvel.connection", "--system-talk-name=org.freedesktop.NetworkManager"},
    {"com.zarvel.accelerometer", kSensors},
    {"com.zarvel.motion", kSensors},
    // The compass of the location service is iio-sensor-proxy's.
    {"com.zarvel.geolocation", kSensors},
    {"com.zarvel.notification", "--talk-name=org.sigxcpu.Feedback"},
    {"com.zarvel.contacts", "--talk-name=org.gnome.evolution.dataserver.Sources5"},
    {"com.zarvel.contacts", "--talk-name=org.gnome.evolution.dataserver.AddressBook10"},
};

// A GTK 4 window on Wayland or X11, and the GPU WebKit draws with.
constexpr std::string_view kWindow[] = {"--socket=wayland", "--socket=fallback-x11", "--share=ipc", "--device=dri"};

}  // namespace

std::vector<std::string> flatpakFinishArgs(const std::vector<std::string>& mappedServices, bool reachesHosts)
{
    std::vector<std::string> arguments(std::begin(kWindow), std::end(kWindow));
    auto add = [&](std::string_view argument) {
        if (std::find(arguments.begin(), arguments.end(), argument) == arguments.end())
            arguments.emplace_back(argument);
    };
    if (reachesHosts)
        add(kNetwork);
    for (const auto& permission : kPermissions) {
        // Service names are matched as the plugin map matches them: without regard to case.
        bool mapped = std::any_of(mappedServices.begin(), mappedServices.end(), [&](const std::string& service) {
            return std::equal(service.begin(), service.end(), permission.service.begin(), permission.service.end(),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        });
        if (mapped)
            add(permission.argument);
    }
    return arguments;
}

}  // namespace zarvel::cli
