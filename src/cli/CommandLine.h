#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarvel::cli {

enum class DeviceKind { Linux, Sim };

// A picture of the window taken when the app logs exactly this line.
struct LogScreenshot {
    std::string line;
    std::filesystem::path file;
};

struct DevServer {
    std::string startURL;
    std::string host;
};

struct RunOptions {
    std::optional<std::filesystem::path> bundle;  // none: the demo bundle
    bool headless = false;
    std::optional<std::filesystem::path> dataDir;
    std::optional<double> timeoutSeconds;
    std::optional<std::filesystem::path> screenshot;
    std::vector<LogScreenshot> logScreenshots;
    bool inspector = false;
    // An uncaught error of the page ends the run with a failure (for CI runs of apps).
    bool failOnError = false;
    // The system's informational log lines are shown too.
    bool verbose = false;
    // `zarvel dev`: the page reloads when a file of the web folder changes.
    bool reloadOnChange = false;
    std::optional<std::string> openURL;
    // `zarvel dev --start-url`: the start page comes from a dev server on loopback, whose
    // host the whitelist admits for this run.
    std::optional<DevServer> devServer;
    DeviceKind device = DeviceKind::Linux;
    std::optional<std::filesystem::path> simEvents;
    // With the simulated device: the vCard file its address book starts with.
    std::optional<std::filesystem::path> simContacts;
    // The interface idiom forced by --form-factor: 0 phone, 1 tablet; none: the device decides.
    std::optional<int> formFactor;
};

struct Command {
    enum class Kind { Run, Create, Install, Uninstall, Help, Version };
    Kind kind = Kind::Help;
    RunOptions run;
    std::filesystem::path createDir;
    std::optional<std::filesystem::path> installBundle;  // none: the demo bundle
};

struct UsageError {
    std::string message;
};

// Reads the command line (without the program name).
std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace zarvel::cli
