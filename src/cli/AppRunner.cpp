/*
 * Runs one bundle as a GTK application. run() checks the bundle, folders, scripts and display in
 * prepare() and builds the log and device in makeDevice(). It then starts GApplication, whose
 * activate or open signal calls launch() once, building the shell, host, lifecycle and monitors.
 * Everything scheduled later (sim events, screenshots, time-outs, system watching) goes through
 * addTimer, so the destructor can cancel what has not fired yet. quit() is deferred while
 * screenshots are pending. The flags set along the way decide the exit code once the loop ends.
 */
#include "cli/AppRunner.h"

#include "cli/AppIdentity.h"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/RequestGuardWiring.h"
#include "cli/WindowPicture.h"
#include "host/LaunchWhitelist.h"
#include "cli/DevReloader.h"
#include "cli/NextFramePicture.h"
#include "host/BundleCheck.h"
#include "platform/linux/GtkShellWindow.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/sim/SimAddressBook.h"
#include "platform/linux/WebKitBrowserView.h"

namespace zarvel::cli {

namespace fs = std::filesystem;
using namespace platform::linux_backend;

namespace {

// One pending timeout. GLib owns it from addTimer until deleteTimer runs; registry points at the
// runner's timers_ so that a fired timer can take its id out.
struct Timer {
    std::function<void()> callback;
    std::vector<guint>* registry = nullptr;
    guint id = 0;
};

gboolean fireTimer(gpointer data)
{
    auto* timer = static_cast<Timer*>(data);
    // The id leaves timers_ before the callback, so the destructor never removes a source that has
    // already ended. G_SOURCE_REMOVE then makes GLib destroy the source, which runs deleteTimer.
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
    // Removing each still-pending source makes GLib call deleteTimer, which frees its Timer.
    for (guint id : std::vector<guint>(timers_))
        g_source_remove(id);
    for (guint source : signalSources_) {
        if (source)
            g_source_remove(source);
    }
    // The host goes before the window and the web view it uses; the device last.
    reloader_.reset();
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
    // The source ids are kept so that the destructor can remove the handlers.
    signalSources_[0] = g_unix_signal_add(SIGINT, onQuitSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGTERM, onQuitSignal, this);

    // The URL travels as GApplication's "open": to this process when it is the app, to the
    // running app otherwise.
    std::vector<char*> argv{const_cast<char*>("zarvel")};
    if (options_.openURL)
        argv.push_back(options_.openURL->data());
    // With G_APPLICATION_HANDLES_OPEN, an extra argument arrives as "open" and none arrives as
    // "activate". In a remote instance the request is forwarded, and neither handler runs here.
    int status = g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv.size()), argv.data());
    if (g_application_get_is_registered(G_APPLICATION(application_.get())) &&
        g_application_get_is_remote(G_APPLICATION(application_.get()))) {
        // This process only passed the request on; say so, or it looks as if nothing happened.
        std::cerr << "zarvel: " << bundle_->appId() << " is running already; "
                  << (options_.openURL ? "handed it " + *options_.openURL : std::string("asked it to show itself"))
                  << std::endl;
    }

    // Priority of the exit code: a failed launch, a page error or a broken bundle gives 1; then an
    // exit code asked for through the shell; then GApplication's status; finally 1 if any
    // screenshot failed.
    if (launchFailed_ || pageErrorSeen_ || bundleBroken_)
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
    // Only a problem marked stopsTheApp ends preparation; the other problems are kept and written
    // to the app's log in launch().
    bundleProblems_ = checkBundle(*bundle_, ZarvelDelegate::kStartPage);
    for (const auto& problem : bundleProblems_) {
        if (problem.stopsTheApp) {
            for (const auto& each : bundleProblems_)
                std::cerr << each.text << std::endl;
            return "not running " + bundle_->root().string() +
                   ": its Info.plist must read well, as the app's id (and so where its data lives) comes from it";
        }
    }

    // The folders depend on the appId from Info.plist, which is why a fatal bundle problem stops
    // before this point.
    folders_ = platform::AppFolders::forApp(bundle_->appId(), options_.dataDir);
    try {
        folders_->create();
    } catch (const fs::filesystem_error& failure) {
        return std::string("cannot make the app's folders: ") + failure.what();
    }

    // The event kinds are registered before the script loads, so load() can reject an unknown kind
    // up front.
    addPlatformEventKinds(player_, targets_);
    if (options_.simEvents) {
        auto script = readWholeFile(*options_.simEvents);
        if (!script)
            return "cannot read " + options_.simEvents->string();
        if (auto mistake = player_.load(*script, options_.simEvents->string()))
            return *mistake;
    }

    if (options_.simContacts) {
        // Read here rather than in makeDevice() so that an unreadable file fails before anything
        // is built.
        simContacts_ = readWholeFile(*options_.simContacts);
        if (!simContacts_)
            return "cannot read " + options_.simContacts->string();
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
    // The writer is installed before the first StderrLog exists.
    StderrLog::installWriter(LogOutput{options_.headless, options_.verbose});
    log_ = std::make_unique<StderrLog>();
    // Every line the app logs passes to onLogLine, which can trigger screenshots, before it
    // reaches log_.
    observedLog_ = std::make_unique<ObservedLog>(*log_, [this](std::string_view line) { onLogLine(line); });
    if (options_.device == DeviceKind::Sim) {
        auto sim = std::make_unique<platform::sim::SimDevice>();
        sim->setLog(*observedLog_);
        if (simContacts_)
            sim->area<platform::sim::SimAddressBook>().seed(*simContacts_);
        // device_ owns the simulated device; simDevice_ only points at it and stays null for the
        // Linux device, so targets_.device is null there too.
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
    // shell_ exists whenever launched_ is true.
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
    // On a first launch, the first URL becomes the launch URL and the rest are opened afterwards.
    // With three URLs, one goes into LaunchOptions and two go to openURLs. After a failed launch,
    // none is opened.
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
    ShellConfig config{appDisplayName(*bundle_).value_or("Zarvel"), folders_->data, options_.inspector};
    config.scriptDialogs = &device_->dialogs();
    // An app laid out as on a tablet gets a window of a tablet's size to do it in.
    config.tabletSize = device_->userInterfaceIdiom() == 1;
    config.bridgePosts = bridgePostsWanted();
    shell_ = std::make_unique<GtkApplicationShell>(application_.get(), *observedLog_, config);
    // One whitelist, made before the host, for everything that judges requests.
    std::vector<std::string> devHosts;
    std::optional<std::string> startURL;
    if (options_.devServer) {
        devHosts.push_back(options_.devServer->host);
        startURL = options_.devServer->startURL;
    }
    // The same whitelist goes to the request guard and the host, so both judge requests alike; the
    // dev server's host is added to it.
    auto whitelist = launchWhitelist(*bundle_, *observedLog_, devHosts);
    shell_->setRequestGuard(requestGuardFor(whitelist, *bundle_, *folders_, *observedLog_));
    host_ = std::make_unique<AppDelegate>(
        HostEnvironment{*device_, *shell_, *bundle_, *folders_, &PluginFactory::shared(), whitelist, startURL});
    shell_->setQuitHandler([this] { quit(); });
    // Written only now, through observedLog_, so a line naming a bundle problem can trigger a
    // screenshot.
    for (const auto& problem : bundleProblems_)
        observedLog_->write(problem.text);
    if (!host_->didFinishLaunchingWithOptions(LaunchOptions{url})) {
        // No window: the application ends as soon as this handler returns.
        launchFailed_ = true;
        return;
    }
    launched_ = true;
    // Nobody is there to read the error page of a headless run: it ends, and says it failed.
    bool faulty = std::any_of(bundleProblems_.begin(), bundleProblems_.end(),
                              [](const BundleProblem& problem) { return !problem.warning; });
    if (options_.headless && faulty) {
        std::cerr << "zarvel: the bundle has faults (above); ending the headless run" << std::endl;
        bundleBroken_ = true;
        quit();
    }
    if (options_.reloadOnChange)
        reloader_ = std::make_unique<DevReloader>(bundle_->wwwFolder(), [this] { reloadPage(); });
    // Built after the host because it holds a reference to it; targets_ then lets scripted events
    // reach it.
    lifecycle_ = std::make_unique<platform::ApplicationLifecycle>(*host_);
    targets_.lifecycle = lifecycle_.get();

    if (auto view = shell_->mainWebView()) {
        view->setLoadFinishedObserver([this] { onStartPageLoaded(); });
        view->setPageErrorObserver([this](const platform::PageError&) { onPageError(); });
    }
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
    // Reloads also finish loading; this guard keeps the screenshot and the event script to the
    // first load only.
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

void AppRunner::reloadPage()
{
    auto view = shell_ ? shell_->mainWebView() : nullptr;
    if (!view)
        return;
    observedLog_->write("Reloading the page: a file under www/ changed");
    webkit_web_view_reload(view->webKitView());
}

// The host has logged the error already; a CI run ends here rather than at its time-out.
void AppRunner::onPageError()
{
    if (!options_.failOnError || pageErrorSeen_)
        return;
    pageErrorSeen_ = true;
    std::cerr << "zarvel: the page had an uncaught error; ending the run (--fail-on-error)" << std::endl;
    quit();
}

// After the page's next painted frame too, so that a slow machine still shows the page.
void AppRunner::takeScreenshot()
{
    saveScreenshotAfterNextFrame(options_.screenshot->string());
}

void AppRunner::onLogLine(std::string_view line)
{
    for (const auto& screenshot : options_.logScreenshots) {
        if (screenshot.line == line)
            saveScreenshotAfterNextFrame(screenshot.file.string());
    }
}

// The state at the moment of the line: what the page did before it is painted first, and
// what the shell does after it (the commands that follow in the same flush) is not drawn.
void AppRunner::saveScreenshotAfterNextFrame(const std::string& path)
{
    auto window = shell_ ? shell_->mainWindow() : nullptr;
    auto view = shell_ ? shell_->mainWebView() : nullptr;
    if (!window || !view) {
        reportScreenshot(path, "no window");
        return;
    }
    // Each request counts as pending until its callback runs. path is captured by value because
    // the argument may not outlive the call.
    ++picturesPending_;
    takeNextFramePicture(window->gtkWindow(), view->webKitView(), path,
                         [this, path](const std::optional<std::string>& problem) {
                             --picturesPending_;
                             reportScreenshot(path, problem);
                             // If quit() came while pictures were pending, the last picture to
                             // finish carries it out.
                             if (picturesPending_ == 0 && quitWaiting_)
                                 quit();
                         });
}

void AppRunner::reportScreenshot(const std::string& path, const std::optional<std::string>& problem)
{
    if (!problem) {
        std::cerr << "zarvel: screenshot written to " << path << std::endl;
        return;
    }
    std::cerr << "zarvel: no screenshot: " << *problem << std::endl;
    screenshotFailed_ = true;
}

// Pictures asked for before the end are still taken: the app ends when they are written.
void AppRunner::quit()
{
    // The request is remembered, and the screenshot callback calls quit() again once the count
    // reaches zero.
    if (picturesPending_ > 0) {
        quitWaiting_ = true;
        return;
    }
    g_application_quit(G_APPLICATION(application_.get()));
}

void AppRunner::onShutdown(GApplication*, gpointer data)
{
    auto* self = static_cast<AppRunner*>(data);
    // applicationWillTerminate is only called if launch() built the host; a remote or failed run
    // has none.
    if (self->launched_)
        self->host_->applicationWillTerminate();
}

gboolean AppRunner::onQuitSignal(gpointer data)
{
    auto* self = static_cast<AppRunner*>(data);
    self->quit();
    // The handler stays installed, so a later signal calls quit() again.
    return G_SOURCE_CONTINUE;
}

guint AppRunner::addTimer(std::chrono::milliseconds delay, std::function<void()> callback)
{
    // The id is set after g_timeout_add_full returns; the callback cannot run before then, because
    // it fires from this same main loop.
    auto* timer = new Timer{std::move(callback), &timers_, 0};
    timer->id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), fireTimer, timer,
                                   deleteTimer);
    timers_.push_back(timer->id);
    return timer->id;
}

}  // namespace zarvel::cli
