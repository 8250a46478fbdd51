#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvel::platform::linux_backend {

// What the machine says about itself, read from the usual files below a root folder (the
// real "/" or a fake tree in tests).
struct SystemInfo {
    // The hardware's product name (DMI, or the device tree on boards and phones), else "Linux".
    static std::string model(const std::filesystem::path& root);
    // os-release's VERSION_ID, else its PRETTY_NAME, else the kernel release.
    static std::string systemVersion(const std::filesystem::path& root);
    // The pretty host name of /etc/machine-info, else the host name.
    static std::string deviceName(const std::filesystem::path& root);
    // /etc/machine-id (or the D-Bus copy of it); nothing when neither is readable.
    static std::optional<std::string> machineId(const std::filesystem::path& root);

    // A stable identifier for one app on one machine, formatted as a UUID. It is derived
    // from the machine id with a keyed hash, so apps cannot learn the machine id or match
    // their identifiers with each other's.
    static std::string appSpecificId(const std::string& machineId, const std::string& appId);

    // The app's identifier on this machine: derived from the machine id when there is one,
    // else a random one kept in the app's data folder.
    static std::string deviceIdentifier(const std::filesystem::path& root, const std::string& appId,
                                        const std::filesystem::path& dataFolder);
};

}  // namespace zarvel::platform::linux_backend
