#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/ZVWhitelist.h"
#include "bridge/CommandQueue.h"
#include "bridge/HostServices.h"
#include "bridge/PageChannel.h"
#include "bridge/PluginFactory.h"
#include "bridge/PluginRegistry.h"
#include "bridge/PostTransport.h"
#include "bridge/ZVCommandDelegate.h"
#include "host/Bundle.h"
#include "host/SplashAndOrientation.h"
#include "host/UIZarView.h"
#include "host/ZarvelViewController.h"
#include "platform/AppFolders.h"
#include "platform/Application.h"
#include "platform/ControllerView.h"
#include "platform/Device.h"

namespace zarvel {

// The application notifications an embedded host observes besides the ones plugins hear
// (platform/NotificationCenter.h). The embedding side posts all five to the host's device.
namespace notification {
inline constexpr const char* kWillResignActive = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kDidBecomeActive = "UIApplicationDidBecomeActiveNotification";
}  // namespace notification

// What an embedded host runs on: its own device (log, folders, notifications), the
// platform's web views and URL handlers, the view it fills, its bundle and folders.
struct ControllerEnvironment {
    platform::Device& device;
    platform::Application& application;
    platform::ControllerView& view;
    Bundle bundle;
    platform::AppFolders folders;
    const PluginFactory* pluginFactory = &PluginFactory::shared();
    // The whitelist made for this host before it (launchWhitelist), so that its web view's
    // guard judges by the same one; without one the controller makes its own from its settings.
    std::shared_ptr<const access::ZVWhitelist> whitelist = nullptr;
};

// The whole host inside one view of another application: the same work as the
// application host (settings, plugins, whitelist, command queue, page-load injection,
// navigation policy, splash, rotation, lifecycle scripts), with its own web folder and
// start page, a session key the embedder may give, a splash only on request and laid over
// its own view, and nothing that belongs to the application as a whole: no window, no
// cookie policy, no launch URL.
class ZVViewController : public platform::ViewController,
                         public ZVCommandDelegate,
                         public HostServices,
                         public platform::BrowserViewDelegate {
public:
    explicit ZVViewController(ControllerEnvironment environment);
    ~ZVViewController() override;
    ZVViewController(const ZVViewController&) = delete;
    ZVViewController& operator=(const ZVViewController&) = delete;

    // What the embedder may change before the view loads.
    const std::string& wwwFolderName() const { return wwwFolderName_; }
    void setWwwFolderName(std::string name) { wwwFolderName_ = std::move(name); }
    const std::string& startPage() const { return startPage_; }
    void setStartPage(std::string page) { startPage_ = std::move(page); }
    // Empty until the view loads, unless the embedder set one.
    const std::optional<std::string>& sessionKey() const { return sessionKey_; }
    void setSessionKey(std::string key) { sessionKey_ = std::move(key); }
    bool useSplashScreen() const { return useSplashScreen_; }
    void setUseSplashScreen(bool use) { useSplashScreen_ = use; }

    // The controller's view, loaded (viewDidLoad) the first time it is needed.
    platform::ControllerView& view();
    bool isViewLoaded() const { return viewLoaded_; }
    void viewDidLoad();
    // Makes the web view and puts it at the back of the view, once.
    void createZarView();

    // ZVCommandDelegate
    std::optional<std::string> pathForResource(std::string_view resourcePath) override;
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view serviceName) override;
    bool execute(InvokedUrlCommand& command) override;

    // BrowserViewDelegate
    void webViewDidFinishLoad() override;
    void webViewDidFailLoad(const std::string& errorDescription) override;
    void webViewDidReportError(const platform::PageError& error) override;
    bool shouldStartLoad(const platform::NavigationRequest& request) override;

    // The application's notifications, as observed.
    void onAppWillTerminate();
    void onAppWillResignActive();
    void onAppWillEnterForeground();
    void onAppDidBecomeActive();
    void onAppDidEnterBackground();

    // HostServices: ending the app is the embedding application's call (its platform side
    // decides); the splash is this controller's.
    void terminate(int exitCode) override { environment_.application.terminate(exitCode); }
    void setSplashHidden(bool hidden) override { splash_.setSplashHidden(hidden); }

    // ViewController
    bool supportsOrientation(int orientation) const override;

    void flushCommandQueue();
    Value deviceProperties();
    std::optional<PropertyList> getBundlePlist(std::string_view name) const;

    // The routes of the controller's own lookups and executions: itself once the view
    // has loaded, none before.
    ZVCommandDelegate* commandDelegate() const { return commandDelegate_; }
    const std::vector<int>& supportedOrientations() const { return orientation_->supportedOrientations(); }
    const Value& settings() const { return settings_; }
    std::shared_ptr<const access::ZVWhitelist> whitelist() const { return whitelist_; }
    const std::shared_ptr<UIZarView>& webView() const { return webView_; }
    const PluginRegistry* registry() const { return registry_.get(); }
    bool loadFromString() const { return loadFromString_; }
    SplashAndOrientation& splashAndOrientation() { return splash_; }
    const platform::AppFolders& folders() const { return environment_.folders; }
    const Bundle& bundle() const { return environment_.bundle; }

private:
    class ViewAsWindow;

    bool readSettings();
    std::optional<std::string> findStartPage();
    void applyWebViewSettings();
    void startLocationIfEnabled();
    void chooseInterfaceOrientation();
    void evaluate(std::string script);
    void evaluateLifecycleScript(std::string script);
    void observeApplication();
    platform::Log& log() const { return environment_.device.log(); }

    ControllerEnvironment environment_;
    std::string wwwFolderName_ = Bundle::kWwwFolderName;
    std::string startPage_ = "index.html";
    std::optional<std::string> sessionKey_;
    bool useSplashScreen_ = false;
    bool viewLoaded_ = false;
    bool loadFromString_ = false;
    bool pageLoaded_ = false;
    Value settings_ = Value::object();
    std::shared_ptr<const access::ZVWhitelist> whitelist_;
    std::shared_ptr<UIZarView> webView_;
    std::shared_ptr<PageChannel> channel_;
    // The rotation hook and script, on this controller's web view and supported list.
    std::shared_ptr<ZarvelViewController> orientation_;
    std::unique_ptr<PluginRegistry> registry_;
    std::unique_ptr<CommandQueue> commandQueue_;
    // The page library's post path, over the same queue.
    std::unique_ptr<PostTransport> postTransport_;
    ZVCommandDelegate* commandDelegate_ = nullptr;
    std::shared_ptr<ViewAsWindow> viewAsWindow_;
    SplashAndOrientation splash_;
    std::vector<platform::NotificationCenter::Subscription> observations_;
};

}  // namespace zarvel
