#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/ZVWhitelist.h"
#include "bridge/CommandQueue.h"
#include "bridge/PageChannel.h"
#include "bridge/PluginFactory.h"
#include "bridge/PluginRegistry.h"
#include "bridge/ZVCommandDelegate.h"
#include "platform/AppFolders.h"
#include "host/Bundle.h"
#include "host/ZarvelViewController.h"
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
};

struct LaunchOptions {
    // The URL the application was started to open, if any.
    std::optional<std::string> url;
};

// The application host: owns the window, the web view, the settings, the whitelist, the
// plugins and the command queue; decides every navigation; hands the application's
// events to the page.
class ZarvelDelegate : public ZVCommandDelegate,
                       public platform::BrowserViewDelegate,
                       public platform::ApplicationDelegate {
public:
    static constexpr const char* kWwwFolderName = Bundle::kWwwFolderName;
    static constexpr const char* kStartPage = "index.html";
    // The shell's one version, from the build ("1.4.1").
    static constexpr const char* kZarvelVersion = ZARVEL_VERSION;
    static constexpr std::chrono::seconds kStartPageTimeout{20};

    explicit ZarvelDelegate(HostEnvironment environment);
    ~ZarvelDelegate() override;
    ZarvelDelegate(const ZarvelDelegate&) = delete;
    ZarvelDelegate& operator=(const ZarvelDelegate&) = delete;

    // Reads the settings, builds the whitelist and the plugin map, makes the window and
    // the web view and requests the start page. Answers no, with a warning and no
    // window, when the settings file or its "Plugins" entry is missing.
    virtual bool didFinishLaunchingWithOptions(const LaunchOptions& options);

    std::optional<std::string> applicationDocumentsDirectory() const;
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

    void flushCommandQueue();
    // Ends the app as a normal shutdown would; the process then exits with the code.
    void terminate(int exitCode) { environment_.application.terminate(exitCode); }

    // The device information written into the page as DeviceInfo.
    Value deviceProperties();
    // The first URL scheme the app declares in Info.plist, if any.
    std::optional<std::string> appURLScheme() const;
    void javascriptAlert(const std::string& text);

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

    // On each device orientation notification: builds the splash the first time, and
    // turns the interface to the device's orientation when the page and the supported
    // list allow it (the compositor turns the screen; the page is told).
    virtual void receivedOrientationChange();
    // Builds and shows the launch picture and the spinner over the window's content.
    void showSplashScreen();
    // Hides or shows the splash views; nothing when the splash was never built.
    virtual void setSplashHidden(bool hidden);
    const std::shared_ptr<platform::SplashView>& splashView() const { return splashView_; }
    // Whether the device is a tablet, and the picture name the platform loads for a base name.
    bool isIPad() const;
    std::string resolveImageResource(const std::string& baseName) const;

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
    void registerRequestFilter();
    void rotateToDeviceOrientation();
    std::optional<std::string> launchPictureFile(const std::string& name, bool tablet) const;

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
    std::shared_ptr<platform::SplashView> splashView_;
    platform::NotificationCenter::Subscription orientationObservation_;
    // Shared with the request filter, which may ask for the whitelist from other threads.
    struct WhitelistSlot;
    std::shared_ptr<WhitelistSlot> whitelistSlot_;
};

}  // namespace zarvel
