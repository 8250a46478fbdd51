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
#include "bridge/ZVCommandDelegate.h"
#include "host/Bundle.h"
#include "host/SplashAndOrientation.h"
#include "host/ZarvelViewController.h"
#include "platform/AppFolders.h"
#include "platform/Application.h"
#include "platform/Device.h"

namespace zarvel {

// What a host runs on: the device, the windowing side, the app bundle and its folders.
struct HostEnvironment {
    platform::Device& device;
    platform::Application& application;
    Bundle bundle;
    platform::AppFolders folders;
    const PluginFactory* pluginFactory = &PluginFactory::shared();
    // The whitelist made for this launch (launchWhitelist); without one the host makes its
    // own from its settings.
    std::shared_ptr<const access::ZVWhitelist> whitelist = nullptr;
    // A page to start with instead of the bundle's start page (a dev server's, during
    // development); the whitelist must admit its host.
    std::optional<std::string> startURL = std::nullopt;
};

struct LaunchOptions {
    // The URL the application was started to open, if any.
    std::optional<std::string> url;
};

// The application host: owns the window, the web view, the settings, the whitelist, the
// plugins and the command queue; launches, loads the start page, decides every navigation
// and hands the application's events to the page. The splash and rotation are
// SplashAndOrientation's.
class ZarvelDelegate : public ZVCommandDelegate,
                       public HostServices,
                       public platform::BrowserViewDelegate,
                       public platform::ApplicationDelegate {
public:
    static constexpr const char* kWwwFolderName = Bundle::kWwwFolderName;
    static constexpr const char* kStartPage = "index.html";
    // The shell's one version, from the build ("1.4.1").
    static constexpr const char* kZarvelVersion = ZARVEL_VERSION;
    static constexpr std::chrono::seconds kStartPageTimeout{20};
    // The services the host looks up itself: location at launch, the connection type on
    // every page load.
    static constexpr const char* kLocationService = "com.zarvel.geolocation";
    static constexpr const char* kConnectionService = "com.zarvel.connection";

    explicit ZarvelDelegate(HostEnvironment environment);
    ~ZarvelDelegate() override;
    ZarvelDelegate(const ZarvelDelegate&) = delete;
    ZarvelDelegate& operator=(const ZarvelDelegate&) = delete;

    // Reads the settings, builds the whitelist and the plugin map, makes the window and
    // the web view and requests the start page. Answers no, with a warning and no
    // window, when the settings file or its "Plugins" entry is missing.
    virtual bool didFinishLaunchingWithOptions(const LaunchOptions& options);

    std::optional<PropertyList> getBundlePlist(std::string_view name) const;

    // ZVCommandDelegate
    std::optional<std::string> pathForResource(std::string_view resourcePath) override;
    std::shared_ptr<ZVPlugin> getCommandInstance(std::string_view serviceName) override;
    bool execute(InvokedUrlCommand& command) override;

    // BrowserViewDelegate
    void webViewDidFinishLoad() override;
    void webViewDidFailLoad(const std::string& errorDescription) override;
    void webViewDidReportError(const platform::PageError& error) override;
    bool shouldStartLoad(const platform::NavigationRequest& request) override;

    // ApplicationDelegate
    bool handleOpenURL(const std::string& url) override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void applicationDidReceiveMemoryWarning() override;

    // HostServices
    void terminate(int exitCode) override { environment_.application.terminate(exitCode); }
    void setSplashHidden(bool hidden) override { splash_.setSplashHidden(hidden); }

    void flushCommandQueue();

    // The device information written into the page as DeviceInfo.
    Value deviceProperties();

    const std::string& sessionKey() const { return sessionKey_; }
    const Value& settings() const { return settings_; }
    std::shared_ptr<const access::ZVWhitelist> whitelist() const { return whitelist_; }
    const std::shared_ptr<platform::BrowserView>& webView() const { return webView_; }
    const std::shared_ptr<ZarvelViewController>& viewController() const { return viewController_; }
    const std::shared_ptr<platform::Window>& window() const { return window_; }
    bool loadFromString() const { return loadFromString_; }
    const platform::AppFolders& folders() const { return environment_.folders; }
    const Bundle& bundle() const { return environment_.bundle; }
    platform::Device& device() const { return environment_.device; }
    // The plugins made so far; empty before launch.
    const PluginRegistry* registry() const { return registry_.get(); }

    // The splash and the rotation.
    SplashAndOrientation& splashAndOrientation() { return splash_; }
    // Whether the device is a tablet, and the picture name the platform loads for a base name.
    bool isIPad() const { return splash_.isIPad(); }
    std::string resolveImageResource(const std::string& baseName) const
    {
        return splash_.resolveImageResource(baseName);
    }

protected:
    // The statements a finished load runs in the page, in order, as one evaluation.
    virtual std::vector<std::string> pageLoadStatements();
    void evaluate(std::string script);
    // A lifecycle event before the first page has loaded has no page library to hear it
    // (the script would only fail in the page); the page learns the state from its load.
    void evaluateLifecycleScript(std::string script);
    platform::Log& log() const { return environment_.device.log(); }

private:
    void checkInterfaceOrientation(const std::vector<int>& supported);
    void createWebView();
    void startLocationIfEnabled();
    void loadStartPage();
    std::string deviceInitializationScript();
    void emptyTemporaryFolder();

    HostEnvironment environment_;
    std::string sessionKey_;
    Value settings_ = Value::object();
    std::shared_ptr<const access::ZVWhitelist> whitelist_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::BrowserView> webView_;
    std::shared_ptr<PageChannel> channel_;
    std::shared_ptr<ZarvelViewController> viewController_;
    std::unique_ptr<PluginRegistry> registry_;
    std::unique_ptr<CommandQueue> commandQueue_;
    bool loadFromString_ = false;
    bool pageLoaded_ = false;
    SplashAndOrientation splash_;
};

}  // namespace zarvel
