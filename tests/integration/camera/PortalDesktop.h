#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/HeadlessSession.h"

namespace zarvel::test_support {

// A program of the desktop session, its output in a log file; ended (SIGTERM, then reaped)
// with the object, and by the kernel if the test program dies first.
class SessionService {
public:
    SessionService(const std::vector<std::string>& arguments, const std::filesystem::path& logFile);
    ~SessionService();
    SessionService(const SessionService&) = delete;
    SessionService& operator=(const SessionService&) = delete;

    bool running() const;
    const std::filesystem::path& logFile() const { return logFile_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path logFile_;
};

// The desktop a user of a Linux phone or GNOME has, made once for the test program: a
// virtual X display and a private session bus; PipeWire and WirePlumber with a camera (a
// test picture published as a Video/Source of role Camera); the real xdg-desktop-portal,
// its permission store, and a desktop backend whose access dialog and file chooser answer
// as the test says (python3-dbusmock). Everything runs in a temporary home of its own.
class PortalDesktop : public ::testing::Environment {
public:
    // The camera's picture: SMPTE colour bars.
    static constexpr int kCameraWidth = 640;
    static constexpr int kCameraHeight = 480;

    void SetUp() override;
    void TearDown() override;

    // Why the desktop could not be made; nothing when it runs.
    static const std::optional<std::string>& problem();

    // How the user answers the next access dialog: 0 allows, 2 refuses. The portal keeps the
    // answer; forgetCameraPermission() makes it ask again.
    static void answerAccessWith(unsigned response);
    static void forgetCameraPermission();
    // The permission the portal keeps for this (unsandboxed) app: "yes", "no", or empty.
    static std::string storedCameraPermission();
    // The files the user picks in the next file chooser; none: the user cancels it.
    static void chooseFiles(const std::vector<std::string>& uris);
    // The options of every file chooser shown since the last call, oldest first (GVariant
    // text of an a{sv}).
    static std::vector<std::string> takeFileChooserOptions();
    // A folder of the test program's own that goes away at the end.
    static const std::filesystem::path& folder();

private:
    std::optional<std::string> start();
    std::optional<std::string> startService(const std::vector<std::string>& arguments, const std::string& name);
    std::optional<std::string> waitForName(const char* name);
    std::optional<std::string> waitForCameraNode();
    std::optional<std::string> waitForCamera();
    void writeBackendDescription();

    std::filesystem::path folder_;
    cli::HeadlessSession session_;
    std::vector<std::unique_ptr<SessionService>> services_;
};

}  // namespace zarvel::test_support
