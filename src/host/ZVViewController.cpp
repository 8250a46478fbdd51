/*
 * Runs an embedded page host inside a view of the embedding application. The first call to view()
 * reads the settings and whitelist and builds the wrapped web view. It then wires the page
 * channel, plugin registry, command queue and post transport, and loads the start page or an error
 * page given as text. As the web view's delegate, the controller decides each navigation and, once
 * loading finishes, sends the page its load statements and orientation script. Application
 * lifecycle notifications become document events, passed to the page only after it has loaded. The
 * splash is drawn through SplashAndOrientation, which sees the controller's view as a window.
 */
#include "host/ZVViewController.h"

#include <algorithm>

#include "bridge/CommandDispatcher.h"
#include "bridge/Format.h"
#include "host/HostSteps.h"
#include "host/LaunchWhitelist.h"
#include "host/Orientation.h"
#include "host/SettingsValues.h"

namespace zarvel {

// The controller's view as the splash code sees a window: the splash goes to the view's
// parent, over this view alone.
class ZVViewController::ViewAsWindow : public platform::Window {
public:
    explicit ViewAsWindow(platform::ControllerView& view) : view_(view) {}
    void setContent(std::shared_ptr<platform::BrowserView> webView) override
    {
        view_.addWebViewAtBack(std::move(webView));
    }
    void makeKeyAndVisible() override {}
    std::shared_ptr<platform::SplashView> createSplashView() override { return view_.createSplashViewInParent(); }

private:
    platform::ControllerView& view_;
};

namespace {

// The time limit passed with the start page request.
constexpr std::chrono::seconds kStartPageTimeout{20};
// The plugin service that is asked to start location when "EnableLocation" is set.
constexpr const char* kLocationService = "com.zarvel.geolocation";

}  // namespace

// splash_ keeps a reference to settings_, which is empty until readSettings fills it. The spinner
// style is therefore read from the settings file only when the splash is actually built.
ZVViewController::ZVViewController(ControllerEnvironment environment)
    : environment_(std::move(environment)),
      orientation_(std::make_shared<ZarvelViewController>()),
      viewAsWindow_(std::make_shared<ViewAsWindow>(environment_.view)),
      splash_(environment_.device, environment_.application, environment_.bundle, settings_)
{
    // The splash is shown only when the embedding application asks for it.
    splash_.setSplashCondition([this] { return useSplashScreen_; });
    // Notifications are observed from construction on, but evaluateLifecycleScript drops their
    // scripts until the page has loaded.
    observeApplication();
}

ZVViewController::~ZVViewController()
{
    observations_.clear();
    if (webView_) {
        // The web view is shared through channel_ and may outlive this object, so its callbacks
        // into this controller are cut first.
        webView_->setDelegate(nullptr);
        webView_->setPostReceiver(nullptr);
    }
    // Plugins go before the queue and the web view they write to.
    registry_.reset();
    postTransport_.reset();
    commandQueue_.reset();
}

void ZVViewController::observeApplication()
{
    auto& center = environment_.device.notifications();
    auto observe = [&](const char* name, void (ZVViewController::*handler)()) {
        // Each notification calls its handler as a member-function pointer on this controller.
        observations_.push_back(center.observe(name, [this, handler](const auto&) { (this->*handler)(); }));
    };
    observe(platform::notification::kWillTerminate, &ZVViewController::onAppWillTerminate);
    observe(notification::kWillResignActive, &ZVViewController::onAppWillResignActive);
    observe(platform::notification::kWillEnterForeground, &ZVViewController::onAppWillEnterForeground);
    observe(notification::kDidBecomeActive, &ZVViewController::onAppDidBecomeActive);
    observe(platform::notification::kDidEnterBackground, &ZVViewController::onAppDidEnterBackground);
}

platform::ControllerView& ZVViewController::view()
{
    // The first access to the view builds the whole host.
    if (!viewLoaded_)
        viewDidLoad();
    return environment_.view;
}

void ZVViewController::viewDidLoad()
{
    // viewLoaded_ is set before any work, so a missing settings file is not retried on later calls
    // and leaves nothing built.
    if (viewLoaded_)
        return;
    viewLoaded_ = true;
    // A session key set before loading is kept.
    if (!sessionKey_)
        sessionKey_ = hostSteps::freshSessionKey();
    // The page's files are read from this controller's web folder.
    environment_.folders.bundleWww = environment_.bundle.wwwFolder(wwwFolderName_);
    // The device gets the folders only after bundleWww points at this controller's web folder.
    environment_.device.setFolders(environment_.folders);
    orientation_->setSupportedOrientations(parseInterfaceOrientations(
        environment_.bundle.infoDictionary().value("UISupportedInterfaceOrientations", Value())));
    // Without settings there is no web view, registry or queue; the methods below check for these
    // being null.
    if (!readSettings())
        return;

    // findStartPage sets loadFromString_ before any navigation is decided.
    auto startPagePath = findStartPage();
    createZarView();
    applyWebViewSettings();
    commandDelegate_ = this;
    // A new plugin's view controller is this controller; the controller owns its plugins,
    // so they hold it without keeping it alive.
    std::shared_ptr<platform::ViewController> self(std::shared_ptr<void>(), this);
    registry_ = std::make_unique<PluginRegistry>(
        settings_, PluginRegistry::Wiring{channel_, &environment_.device, self, commandDelegate_, this},
        *environment_.pluginFactory);
    // The queue dispatches through commandDelegate_, which is set just above.
    commandQueue_ = std::make_unique<CommandQueue>(channel_, *commandDelegate_, log(),
                                                   CommandQueue::Options{.logFailedCommands = true});
    postTransport_ = std::make_unique<PostTransport>(channel_, *commandQueue_);
    webView_->setPostReceiver(postTransport_.get());
    // The interface orientation is chosen before the splash is attached, so the first notification
    // compares against it.
    chooseInterfaceOrientation();
    splash_.attach(viewAsWindow_, orientation_);
    startLocationIfEnabled();

    if (startPagePath) {
        webView_->loadRequest(hostSteps::fileURL(*startPagePath), kStartPageTimeout);
    } else {
        hostSteps::loadMissingStartPageText(*webView_, wwwFolderName_, startPage_, log());
    }
}

bool ZVViewController::readSettings()
{
    auto settingsFile = hostSteps::readSettingsFile(environment_.bundle, log());
    if (!settingsFile)
        return false;
    settings_ = std::move(*settingsFile);
    // A whitelist supplied by the environment is used as it is; otherwise one is built from the
    // external hosts in the settings.
    whitelist_ = environment_.whitelist
                     ? environment_.whitelist
                     : std::make_shared<const access::ZVWhitelist>(externalHostsOf(settings_), log());
    return true;
}

// The start page is always a file of the web folder: a start page with a scheme is not
// requested as such, it is looked up like any other name.
std::optional<std::string> ZVViewController::findStartPage()
{
    // Without a start page, loadFromString_ lets the text error page's own load pass once as
    // AllowOnceAfterTextPage.
    auto path = pathForResource(startPage_);
    if (!path)
        loadFromString_ = true;
    return path;
}

void ZVViewController::createZarView()
{
    if (webView_)
        return;
    auto platformView = environment_.application.createWebView();
    webView_ = std::make_shared<UIZarView>(platformView);
    // The platform view goes into the view hierarchy, while the wrapper receives the delegate and
    // is the view the channel writes to.
    environment_.view.addWebViewAtBack(platformView);
    webView_->setDelegate(this);
    channel_ = std::make_shared<PageChannel>(webView_);
    orientation_->setWebView(channel_);
}

void ZVViewController::applyWebViewSettings()
{
    platform::BrowserSettings browserSettings;
    // These two default to false when the key is absent.
    browserSettings.scalesPageToFit = boolSetting(settings_, "EnableViewportScale", false);
    browserSettings.allowsInlineMediaPlayback = boolSetting(settings_, "AllowInlineMediaPlayback", false);
    // Only a false setting changes this field; otherwise BrowserSettings keeps its own default.
    if (!boolSetting(settings_, "MediaPlaybackRequiresUserAction", true))
        browserSettings.mediaPlaybackRequiresUserAction = false;
    webView_->applySettings(browserSettings);
}

// There is no status bar to force: the view takes the device's orientation when the
// supported list has it, else the first one the list names.
void ZVViewController::chooseInterfaceOrientation()
{
    int orientation = environment_.device.orientation();
    bool known = orientation >= 1 && orientation <= 4;
    // A device held at 3 with supported [1, 2] gives 1, and so does a device lying flat. front()
    // relies on the list from parseInterfaceOrientations never being empty.
    orientation_->setInterfaceOrientation(
        known && supportsOrientation(orientation) ? orientation : orientation_->supportedOrientations().front());
}

void ZVViewController::startLocationIfEnabled()
{
    if (!boolSetting(settings_, "EnableLocation", false))
        return;
    // When no plugin answers to the service, location is not started.
    if (auto location = commandDelegate_->getCommandInstance(kLocationService)) {
        Value arguments = Value::array();
        Value options = absentValue();
        location->performAction("startLocation:withDict:", arguments, options);
    }
}

std::optional<PropertyList> ZVViewController::getBundlePlist(std::string_view name) const
{
    return environment_.bundle.getBundlePlist(name);
}

std::optional<std::string> ZVViewController::pathForResource(std::string_view resourcePath)
{
    return environment_.bundle.pathForResource(resourcePath, wwwFolderName_);
}

std::shared_ptr<ZVPlugin> ZVViewController::getCommandInstance(std::string_view serviceName)
{
    // Before the view loads, or when settings were missing, there is no registry and the answer is
    // null.
    return registry_ ? registry_->getCommandInstance(serviceName) : nullptr;
}

bool ZVViewController::execute(InvokedUrlCommand& command)
{
    // Without a command delegate the command is not run and false is returned.
    return commandDelegate_ ? dispatchCommand(command, *commandDelegate_, log()) : false;
}

bool ZVViewController::supportsOrientation(int orientation) const
{
    return orientation_->supportsOrientation(orientation);
}

void ZVViewController::flushCommandQueue()
{
    if (commandQueue_)
        commandQueue_->flushCommandQueue();
}

void ZVViewController::evaluate(std::string script)
{
    if (channel_)
        channel_->evaluate(std::move(script));
}

void ZVViewController::evaluateLifecycleScript(std::string script)
{
    // Lifecycle events that arrive before the page has loaded are dropped, not queued.
    if (pageLoaded_)
        evaluate(std::move(script));
}

Value ZVViewController::deviceProperties()
{
    // When no command delegate is set, this controller answers for it.
    return hostSteps::deviceProperties(environment_.device, commandDelegate_ ? *commandDelegate_ : *this);
}

void ZVViewController::webViewDidFinishLoad()
{
    if (!channel_)
        return;
    // pageLoaded_ is set first so lifecycle events reach the page from now on. sessionKey_ was set
    // in viewDidLoad before any load.
    pageLoaded_ = true;
    auto statements = hostSteps::pageLoadStatements(*sessionKey_, deviceProperties(), environment_.bundle, log());
    environment_.application.setNetworkActivityIndicatorVisible(false);
    // Hidden views stay where they are, above the web view, so that the splash screen
    // service's show brings the cover back over the page.
    if (boolSetting(settings_, "AutoHideSplashScreen", true))
        setSplashHidden(true);
    // The page learns its orientation as the application host's page does.
    hostSteps::evaluatePageLoad(*channel_, std::move(statements), orientation_->rotationScript());
}

void ZVViewController::webViewDidFailLoad(const std::string& errorDescription)
{
    hostSteps::logLoadFailure(log(), errorDescription);
}

void ZVViewController::webViewDidReportError(const platform::PageError& error)
{
    hostSteps::logPageError(log(), error);
}

bool ZVViewController::shouldStartLoad(const platform::NavigationRequest& request)
{
    // The context is rebuilt for each request; hasMainDocument tells whether the web view already
    // shows a document.
    NavigationContext context{whitelist_.get(), boolSetting(settings_, "OpenAllWhitelistURLsInWebView", false),
                              webView_ && webView_->mainDocumentURL().has_value(), loadFromString_};
    return hostSteps::carryOutNavigation(
        decideNavigation(request, context), request,
        {environment_.application, environment_.device, [this] { flushCommandQueue(); }, loadFromString_,
         "ZVAppDelegate::shouldStartLoadWithRequest: Received Unhandled URL %@"});
}

void ZVViewController::onAppWillResignActive()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('resign');");
}

void ZVViewController::onAppDidEnterBackground()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('pause');");
}

void ZVViewController::onAppWillEnterForeground()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('resume');");
}

void ZVViewController::onAppDidBecomeActive()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('active');");
}

void ZVViewController::onAppWillTerminate()
{
    log().write("applicationWillTerminate");
    // The temporary folder is emptied when the application is about to end.
    hostSteps::emptyTemporaryFolder(environment_.folders.temporary, log());
}

}  // namespace zarvel
