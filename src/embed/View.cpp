/*
 * Builds one self-contained host for each View: its own log, folders, device, whitelist, shell,
 * plugin factory and controller, all held by a ViewHost. Construction wires these together but
 * loads nothing. The first widget() call loads the controller's view and connects GTK signals.
 * Those signals are the GApplication's shutdown, which becomes a single terminate notice, and the
 * widget's root changes, which attach a window monitor feeding focus and visibility into the
 * lifecycle. The destructor disconnects those signals before tearing the host down in order.
 */
#include "zarvel/View.h"

#include <gtk/gtk.h>

#include "ApplicationNotifier.h"
#include "EmbedderPlugin.h"
#include "access/ZVURLProtocol.h"
#include "cli/RequestGuardWiring.h"
#include "host/LaunchWhitelist.h"
#include "host/ZVViewController.h"
#include "platform/ApplicationLifecycle.h"
#include "platform/linux/GtkApplicationShell.h"
#include "platform/linux/GtkControllerView.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/linux/StderrLog.h"
#include "platform/linux/WindowLifecycleMonitor.h"

namespace zarvel {

namespace {

using namespace platform::linux_backend;

// The embedding application's own log, when it gave one.
class CallbackLog : public platform::Log {
public:
    explicit CallbackLog(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
    // Each line is passed through oneLine before it reaches the application's callback.
    void write(std::string_view line) override { write_(oneLine(line)); }

private:
    std::function<void(std::string_view)> write_;
};

std::unique_ptr<platform::Log> logFor(const ViewSettings& settings)
{
    // An application that gives no log callback gets a StderrLog.
    if (settings.log)
        return std::make_unique<CallbackLog>(settings.log);
    return std::make_unique<StderrLog>();
}

// The built-in plugin classes and the embedding application's, for one view.
PluginFactory factoryWith(const std::map<std::string, PluginMaker>& plugins)
{
    // The factory starts as a copy of the shared one with the built-in classes, and the
    // application's classes are added to that copy. Other views therefore never see this view's
    // plugins.
    PluginFactory factory = PluginFactory::shared();
    for (const auto& [className, maker] : plugins) {
        factory.registerClass(className, [maker](const PluginContext& context) -> std::shared_ptr<ZVPlugin> {
            auto plugin = maker();
            // A maker that returns null yields no plugin object for that class.
            if (!plugin)
                return nullptr;
            return std::make_shared<embed::EmbedderPlugin>(context, std::move(plugin));
        });
    }
    return factory;
}

}  // namespace

// One embedded host with everything it runs on: its own device (log, folders,
// notifications, URL loading judged by its own whitelist), its own web context and network
// session with their request guard, and the view it fills.
struct embed::ViewHost {
    explicit ViewHost(ViewSettings viewSettings);
    ~ViewHost();

    void load();
    void watchRoot();
    void onShutdown();
    static void onRootChanged(GObject*, GParamSpec*, gpointer);
    static void onApplicationShutdown(GApplication*, gpointer);

    ViewSettings settings;
    Bundle bundle;
    platform::AppFolders folders;
    std::unique_ptr<platform::Log> log;
    platform::RequestFilterList requestFilters;
    std::unique_ptr<LinuxDevice> device;
    std::shared_ptr<const access::ZVWhitelist> whitelist;
    std::unique_ptr<GtkApplicationShell> shell;
    GtkControllerView controllerView;
    PluginFactory factory;
    std::unique_ptr<ZVViewController> controller;
    std::unique_ptr<embed::ApplicationNotifier> notifier;
    std::unique_ptr<platform::ApplicationLifecycle> lifecycle;
    std::unique_ptr<WindowLifecycleMonitor> monitor;
    GRef<GApplication> application;
    gulong shutdownHandler = 0;
};

// The members are initialised in declaration order, so bundle, folders and log exist before
// factory is built from the settings.
embed::ViewHost::ViewHost(ViewSettings viewSettings)
    : settings(std::move(viewSettings)),
      bundle(std::filesystem::absolute(settings.bundle)),
      folders(platform::AppFolders::forApp(bundle.appId(), settings.dataDir)),
      log(logFor(settings)),
      factory(factoryWith(settings.plugins))
{
    // The folders are created before the device, which is given the data folder.
    folders.create();
    device = std::make_unique<LinuxDevice>(*log, bundle.appId(), folders.data);
    // The filter list is handed to the device before the whitelist filter is added to it.
    device->useRequestFilters(requestFilters);
    // The whitelist is this view's alone: its page, its web view's network traffic and its
    // plugins' own requests are all judged by it, whatever another view allows.
    whitelist = launchWhitelist(bundle, *log);
    // Without a whitelist, no URL filter is added, and the request guard built below refuses the
    // governed requests.
    if (whitelist)
        requestFilters.add(std::make_shared<access::ZVURLProtocol>(whitelist));

    ShellConfig config{"Zarvel", folders.data, false};
    config.scriptDialogs = &device->dialogs();
    config.bridgePosts = bridgePostsWanted();
    shell = std::make_unique<GtkApplicationShell>(nullptr, *log, config);
    shell->setRequestGuard(cli::requestGuardFor(whitelist, bundle, folders, *log, settings.wwwFolderName));
    // When the shell never recorded an exit code, the application's callback receives 0.
    shell->setQuitHandler([this] {
        if (settings.onExitRequest)
            settings.onExitRequest(shell->requestedExitCode().value_or(0));
    });

    // The controller takes the device, shell, view, bundle, folders, factory and whitelist built
    // above, which is why it is created only after all of them.
    controller = std::make_unique<ZVViewController>(
        ControllerEnvironment{*device, *shell, controllerView, bundle, folders, &factory, whitelist});
    controller->setWwwFolderName(settings.wwwFolderName);
    controller->setStartPage(settings.startPage);
    if (settings.sessionKey)
        controller->setSessionKey(*settings.sessionKey);
    controller->setUseSplashScreen(settings.useSplashScreen);

    notifier = std::make_unique<embed::ApplicationNotifier>(device->notifications());
    // The lifecycle reports to the notifier, which posts on this view's own device notifications.
    lifecycle = std::make_unique<platform::ApplicationLifecycle>(*notifier);
}

embed::ViewHost::~ViewHost()
{
    // Disconnecting first stops a later shutdown signal from calling into a host that is being
    // destroyed.
    if (shutdownHandler)
        g_signal_handler_disconnect(application.get(), shutdownHandler);
    // This removes the notify::root handler, so a widget that outlives the host no longer calls
    // watchRoot.
    g_signal_handlers_disconnect_by_data(controllerView.widget(), this);
    // The monitor reports into lifecycle, so it is dropped first.
    monitor.reset();
    // The host goes before the web views and the device it uses.
    controller.reset();
    shell.reset();
}

void embed::ViewHost::load()
{
    // Loading happens once. Later calls return here, so the signals are never connected twice.
    if (controller->isViewLoaded())
        return;
    controller->view();
    // Without a default GApplication, no shutdown notice is heard.
    if (GApplication* running = g_application_get_default()) {
        application = GRef<GApplication>::retain(running);
        shutdownHandler = g_signal_connect(running, "shutdown", G_CALLBACK(onApplicationShutdown), this);
    }
    g_signal_connect(controllerView.widget(), "notify::root", G_CALLBACK(onRootChanged), this);
    // The widget may already be placed in a window. If it is not, the root signal calls watchRoot
    // again once it is placed.
    watchRoot();
}

// The window the view is placed in tells the application's focus and visibility.
void embed::ViewHost::watchRoot()
{
    // At most one monitor is made. A later move to another window keeps watching the first one.
    if (monitor)
        return;
    GtkRoot* root = gtk_widget_get_root(controllerView.widget());
    // A root that is not a GtkWindow is not watched.
    if (!root || !GTK_IS_WINDOW(root))
        return;
    monitor = std::make_unique<WindowLifecycleMonitor>(GTK_WINDOW(root), *lifecycle);
    monitor->watchSystem();
}

void embed::ViewHost::onRootChanged(GObject*, GParamSpec*, gpointer data)
{
    static_cast<embed::ViewHost*>(data)->watchRoot();
}

void embed::ViewHost::onApplicationShutdown(GApplication*, gpointer data)
{
    // applicationWillTerminate posts only once, even when termination is also reported elsewhere.
    static_cast<embed::ViewHost*>(data)->notifier->applicationWillTerminate();
}

View::View(ViewSettings settings) : host_(std::make_unique<embed::ViewHost>(std::move(settings))) {}

View::~View() = default;

GtkWidget* View::widget()
{
    // load returns early after the first call, so every call hands back the same widget.
    host_->load();
    return host_->controllerView.widget();
}

bool View::hasPage() const
{
    // A web view exists only once the host has loaded with a runnable bundle.
    return host_->controller->webView() != nullptr;
}

std::string View::sessionKey() const
{
    // Before a key is known, the answer is an empty string.
    return host_->controller->sessionKey().value_or("");
}

std::string View::appId() const
{
    return host_->bundle.appId();
}

const char* version()
{
    // The value is fixed when the library is built.
    return ZARVEL_VERSION;
}

}  // namespace zarvel
