#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "cli/DevReloader.h"
#include "cli/HeadlessSession.h"
#include "cli/ObservedLog.h"
#include "cli/PlatformEventKinds.h"
#include "cli/SimEventPlayer.h"
#include "host/AppDelegate.h"
#include "host/BundleCheck.h"
#include "platform/ApplicationLifecycle.h"
#include "platform/linux/GRef.h"
#include "platform/linux/GtkApplicationShell.h"
#include "platform/linux/StderrLog.h"
#include "platform/linux/WindowLifecycleMonitor.h"

namespace zarvel::cli {

// `zarvel run`: one app bundle in a GTK application. The first process of an app is the
// app; a later `zarvel run` of the same app hands its URL (or just the wish to be shown) to
// it and ends.
class AppRunner {
public:
    // How long the page gets to draw itself before the screenshot is taken.
    static constexpr std::chrono::milliseconds kScreenshotSettle{500};

    explicit AppRunner(RunOptions options);
    ~AppRunner();
    AppRunner(const AppRunner&) = delete;
    AppRunner& operator=(const AppRunner&) = delete;

    // Runs until the app ends; answers the process's exit code.
    int run();

private:
    std::optional<std::string> prepare();
    void makeDevice();
    void launch(const std::optional<std::string>& url);
    void openURLs(const std::vector<std::string>& urls);
    void onStartPageLoaded();
    void onPageError();
    void reloadPage();
    void takeScreenshot();
    void onLogLine(std::string_view line);
    void saveScreenshotAfterNextFrame(const std::string& path);
    void reportScreenshot(const std::string& path, const std::optional<std::string>& problem);
    void quit();
    guint addTimer(std::chrono::milliseconds delay, std::function<void()> callback);

    static void onActivate(GApplication*, gpointer);
    static void onOpen(GApplication*, GFile**, gint, const gchar*, gpointer);
    static void onShutdown(GApplication*, gpointer);
    static gboolean onQuitSignal(gpointer);

    RunOptions options_;
    HeadlessSession headless_;
    std::optional<Bundle> bundle_;
    std::optional<platform::AppFolders> folders_;
    std::unique_ptr<platform::linux_backend::StderrLog> log_;
    // What the app logs goes through here, so that a line can take a screenshot.
    std::unique_ptr<ObservedLog> observedLog_;
    std::unique_ptr<platform::Device> device_;
    platform::sim::SimDevice* simDevice_ = nullptr;
    // The vCards of --sim-contacts, read before the app starts.
    std::optional<std::string> simContacts_;
    platform::linux_backend::GRef<GtkApplication> application_;
    std::unique_ptr<platform::linux_backend::GtkApplicationShell> shell_;
    std::unique_ptr<AppDelegate> host_;
    std::unique_ptr<platform::ApplicationLifecycle> lifecycle_;
    std::unique_ptr<platform::linux_backend::WindowLifecycleMonitor> monitor_;
    std::unique_ptr<DevReloader> reloader_;
    SimEventPlayer player_;
    PlatformEventTargets targets_;
    std::vector<guint> timers_;
    guint signalSources_[2] = {0, 0};
    bool launched_ = false;
    bool launchFailed_ = false;
    bool startPageLoaded_ = false;
    bool screenshotFailed_ = false;
    bool pageErrorSeen_ = false;
    int picturesPending_ = 0;
    bool quitWaiting_ = false;
    bool bundleBroken_ = false;
    std::vector<BundleProblem> bundleProblems_;
};

}  // namespace zarvel::cli
