#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvel::cli {

// What `zarvel run --headless` needs on a machine without a desktop: a virtual X server of
// its own (Xvfb on a free display, reachable only with a private cookie) and, when the
// process has no session bus, a private one. The process's environment is pointed at
// them; both are stopped, and their files removed, when the session ends. The children
// also end if this process dies without cleaning up.
class HeadlessSession {
public:
    static constexpr std::chrono::seconds kStartTimeout{10};

    HeadlessSession() = default;
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    // Answers what went wrong, or nothing when the display (and bus) are ready.
    std::optional<std::string> start();
    void stop();

private:
    std::optional<std::string> startDisplay();
    std::optional<std::string> startSessionBus();

    std::filesystem::path folder_;
    pid_t display_ = -1;
    pid_t bus_ = -1;
};

}  // namespace zarvel::cli
