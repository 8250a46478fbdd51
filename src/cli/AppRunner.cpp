#include "cli/AppRunner.h"

#include "cli/AppIdentity.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/RequestGuardWiring.h"
#include "cli/WindowPicture.h"
#include "host/LaunchWhitelist.h"
#include "platform/linux/GtkShellWindow.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/linux/WebKitBrowserView.h"

namespace zarvel::cli {

namespace fs = std::filesystem;
using namespace platform::linux_backend;

namespace {

struct Timer {
    std::function<void()> callback;
    std::vector<guint>* registry = nullptr;
    guint id = 0;
};

gboolean fireTimer(gpointer data)
{
    auto* timer = static_cast<Timer*>(data);
    std::erase(*timer->registry, timer->id);
    timer->callback();
    return G_SOURCE_REMOVE;
}

void deleteTimer(gpointer data)
{
    delete static_cast<Timer*>(data);
}

std::optional<std::string> readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace


AppRunner::AppRunner(RunOptions options) : options_(std::move(options)) {}

AppRunner::~AppRunner()
{
    for (guint id : std::vector<guint>(timers_))
        g_source_remove(id);
    for (guint source : signalSources_) {
        if (source)
            g_source_remove(source);
    }
    // The host goes before the window and the web view it uses; the device last.
    monitor_.reset();
    lifecycle_.reset();
    host_.reset();
    shell_.reset();
    application_.reset();
    headless_.stop();
}

int AppRunner::run()
{
    if (auto problem = prepare()) {
        std::cerr << "zarvel: " << *problem << std::endl;
        return 1;
    }
    makeDevice();

    std::string applicationId = applicationIdFor(bundle_->appId(), options_.dataDir);
    application_ = GRef<GtkApplication>::adopt(gtk_application_new(applicationId.c_str(), G_APPLICATION_HANDLES_OPEN));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(application_.get(), "open", G_CALLBACK(onOpen), this);
    g_signal_connect(application_.get(), "shutdown", G_CALLBACK(onShutdown), this);
    signalSources_[0] = g_unix_signal_add(SIGINT, onQuitSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGTERM, onQuitSignal, this);

    // The URL travels as GApplication's "open": to this process when it is the app, to the
    // running app otherwise.
    std::vector<char*> argv{const_cast<char*>("zarvel")};
    if (options_.openURL)
        argv.push_back(options_.openURL->data());
    int status = g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv.size()), argv.data());

    if (launchFailed_)
        return 1;
    if (shell_ && shell_->requestedExitCode())
        return *shell_->requestedExitCode();
    if (status != 0)
        return status;
    return screenshotFailed_ ? 1 : 0;
}

std::optional<std::string> AppRunner::prepare()
{
    fs::path bundlePath;
    if (options_.bundle) {
        bundlePath = *options_.bundle;
    } else if (auto demo = demoBundle()) {
        bundlePath = *demo;
    } else {
        return "no bundle given and no demo bundle found";
    }
    std::error_code error;
    if (!fs::is_directory(bundlePath, error))
        return "no bundle folder at " + bundlePath.string();
    bundle_.emplace(fs::absolute(bundlePath));

    folders_ = platform::AppFolders::forApp(bundle_->appId(), options_.dataDir);
    try {
        folders_->create();
    } catch (const fs::filesystem_error& failure) {
        return std::string("cannot make the app's folders: ") + failure.what();
    }

    addPlatformEventKinds(player_, targets_);
    if (options_.simEvents) {
        auto script = readWholeFile(*options_.simEvents);
        if (!script)
            return "cannot read " + options_.simEvents->string();
        if (auto mistake = player_.load(*script, options_.simEvents->string()))
            return *mistake;
    }

    if (options_.headless) {
        if (auto problem = headless_.start())
            return "cannot run headless: " + *problem;
    } else if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        return "no display to show the app on (use --headless to run without one)";
    }
    return std::nullopt;
}

void AppRunner::makeDevice()
{
    log_ = std::make_unique<StderrLog>(options_.headless);
    observedLog_ = std::make_unique<ObservedLog>(*log_, [this](std::string_view line) { onLogLine(line); });
    if (options_.device == DeviceKind::Sim) {
        auto sim = std::make_unique<platform::sim::SimDevice>();
        sim->setLog(*observedLog_);
        simDevice_ = sim.get();
        device_ = std::move(sim);
    } else {
        device_ = std::make_unique<LinuxDevice>(*observedLog_, bundle_->appId(), folders_->data);
    }
    if (options_.formFactor)
        device_->forceUserInterfaceIdiom(options_.formFactor);
    targets_.device = simDevice_;
    targets_.quit = [this] { quit(); };
}

void AppRunner::onActivate(GApplication*, gpointer data)
{
    auto* self = static_cast<AppRunner*>(data);
    if (self->launched_) {
        // Started again without a URL: show the app.
        if (auto window = self->shell_->mainWindow())
            gtk_window_present(window->gtkWindow());
        return;
    }
    self->launch(std::nullopt);
}

void AppRunner::onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data)
{
    auto* self = static_cast<AppRunner*>(data);
    std::vector<std::string> urls;
    for (gint i = 0; i < count; ++i) {
        GCharPtr uri(g_file_get_uri(files[i]));
        if (uri)
            urls.emplace_back(uri.get());
    }
    if (!self->launched_ && !self->launchFailed_) {
        std::optional<std::string> launchURL;
        if (!urls.empty()) {
            launchURL = urls.front();
            urls.erase(urls.begin());
        }
        self->launch(launchURL);
    }
    if (self->launched_)
        self->openURLs(urls);
}

void AppRunner::openURLs(const std::vector<std::string>& urls)
{
    for (const auto& url : urls)
        host_->handleOpenURL(url);
    if (auto window = shell_->mainWindow())
        gtk_window_present(window->gtkWindow());
}

void AppRunner::launch(const std::optional<std::string>& url)
{
    ShellConfig config{appDisplayName(*bundle_).value_or("Zarvel"), folders_->data, options_.inspector,
                       options_.headless};
    config.scriptDialogs = &device_->dialogs();
    shell_ = std::make_unique<GtkApplicationShell>(application_.get(), *observedLog_, config);
    // One whitelist, made before the host, for everything that judges requests.
    auto whitelist = launchWhitelist(*bundle_, *observedLog_);
    shell_->setRequestGuard(requestGuardFor(whitelist, *bundle_, *folders_, *observedLog_));
    host_ = std::make_unique<AppDelegate>(
        HostEnvironment{*device_, *shell_, *bundle_, *folders_, &PluginFactory::shared(), whitelist});
    if (!host_->didFinishLaunchingWithOptions(LaunchOptions{url})) {
        // No window: the application ends as soon as this handler returns.
        launchFailed_ = true;
        return;
    }
    launched_ = true;
    lifecycle_ = std::make_unique<platform::ApplicationLifecycle>(*host_);
    targets_.lifecycle = lifecycle_.get();

    if (auto view = shell_->mainWebView())
        view->setLoadFinishedObserver([this] { onStartPageLoaded(); });
    // The simulated device's events come from its script alone.
    if (options_.device == DeviceKind::Linux) {
        if (auto window = shell_->mainWindow()) {
            monitor_ = std::make_unique<WindowLifecycleMonitor>(window->gtkWindow(), *lifecycle_);
            // The system services are asked once the first page is on its way.
            addTimer(std::chrono::milliseconds(0), [this] { monitor_->watchSystem(); });
        }
    }
    if (options_.timeoutSeconds)
        addTimer(std::chrono::milliseconds(static_cast<long long>(*options_.timeoutSeconds * 1000)),
                 [this] { quit(); });
}

void AppRunner::onStartPageLoaded()
{
    if (startPageLoaded_)
        return;
    startPageLoaded_ = true;
    if (options_.screenshot)
        addTimer(kScreenshotSettle, [this] { takeScreenshot(); });
    if (player_.eventCount() > 0)
        player_.start([this](std::chrono::milliseconds delay, std::function<void()> callback) {
            addTimer(delay, std::move(callback));
        });
}

void AppRunner::takeScreenshot()
{
    saveScreenshot(options_.screenshot->string());
}

void AppRunner::onLogLine(std::string_view line)
{
    for (const auto& screenshot : options_.logScreenshots) {
        if (screenshot.line == line)
            saveScreenshot(screenshot.file.string());
    }
}

// The window as the user sees it: the page and the launch cover over it, if it is shown.
void AppRunner::saveScreenshot(const std::string& path)
{
    auto window = shell_ ? shell_->mainWindow() : nullptr;
    auto problem = window ? saveWindowPicture(window->gtkWindow(), path) : std::optional<std::string>("no window");
    if (!problem) {
        std::cerr << "zarvel: screenshot written to " << path << std::endl;
        return;
    }
    std::cerr << "zarvel: no screenshot: " << *problem << std::endl;
    screenshotFailed_ = true;
}

void AppRunner::quit()
{
    g_application_quit(G_APPLICATION(application_.get()));
}

void AppRunner::onShutdown(GApplication*, gpointer data)
{
    auto* self = static_cast<AppRunner*>(data);
    if (self->launched_)
        self->host_->applicationWillTerminate();
}

gboolean AppRunner::onQuitSignal(gpointer data)
{
    auto* self = static_cast<AppRunner*>(data);
    self->quit();
    return G_SOURCE_CONTINUE;
}

guint AppRunner::addTimer(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto* timer = new Timer{std::move(callback), &timers_, 0};
    timer->id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), fireTimer, timer,
                                   deleteTimer);
    timers_.push_back(timer->id);
    return timer->id;
}

}  // namespace zarvel::cli
