#include "host/ZarvelDelegate.h"

#include <algorithm>

#include "access/ZVURLProtocol.h"
#include "bridge/CommandDispatcher.h"
#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "host/HostSteps.h"
#include "host/LaunchWhitelist.h"
#include "host/NavigationPolicy.h"
#include "host/Orientation.h"
#include "host/SettingsValues.h"

namespace zarvel {

namespace {

std::string describeOrientations(const std::vector<int>& orientations)
{
    std::string text = "(";
    for (size_t i = 0; i < orientations.size(); ++i)
        text += (i ? ", " : "") + std::to_string(orientations[i]);
    return text + ")";
}

}  // namespace

ZarvelDelegate::ZarvelDelegate(HostEnvironment environment)
    : environment_(std::move(environment)),
      sessionKey_(hostSteps::freshSessionKey()),
      splash_(environment_.device, environment_.application, environment_.bundle, settings_)
{
    environment_.application.acceptAllCookies((environment_.folders.data / "cookies.sqlite").string());
    environment_.folders.bundleWww = environment_.bundle.wwwFolder();
    environment_.device.setFolders(environment_.folders);
    access::ZVURLProtocol::registerZVHttpURLProtocol();
}

ZarvelDelegate::~ZarvelDelegate()
{
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->setPostReceiver(nullptr);
    }
    // Plugins go before the queue and the web view they write to.
    registry_.reset();
    postTransport_.reset();
    commandQueue_.reset();
}

bool ZarvelDelegate::didFinishLaunchingWithOptions(const LaunchOptions&)
{
    auto supported = parseInterfaceOrientations(environment_.bundle.infoDictionary().value(
        "UISupportedInterfaceOrientations", Value()));

    auto settingsFile = hostSteps::readSettingsFile(environment_.bundle, log());
    if (!settingsFile)
        return false;
    settings_ = std::move(*settingsFile);

    // The whitelist made before the host, or, for a host made without one, from these
    // settings; either way the process's request filter judges by it from now on.
    whitelist_ = environment_.whitelist
                     ? environment_.whitelist
                     : std::make_shared<const access::ZVWhitelist>(externalHostsOf(settings_), log());
    access::ZVURLProtocol::offerWhitelist(whitelist_);

    viewController_ = std::make_shared<ZarvelViewController>();
    viewController_->setSupportedOrientations(supported);
    checkInterfaceOrientation(supported);

    window_ = environment_.application.createWindow();
    splash_.attach(window_, viewController_);
    createWebView();
    registry_ = std::make_unique<PluginRegistry>(
        settings_, PluginRegistry::Wiring{channel_, &environment_.device, viewController_, this, this},
        *environment_.pluginFactory);
    commandQueue_ = std::make_unique<CommandQueue>(channel_, *this, log(), CommandQueue::Options{});
    postTransport_ = std::make_unique<PostTransport>(channel_, *commandQueue_);
    webView_->setPostReceiver(postTransport_.get());

    startLocationIfEnabled();
    webView_->setDelegate(this);
    window_->setContent(webView_);
    loadStartPage();
    window_->makeKeyAndVisible();
    if (loadFromString_)
        setSplashHidden(true);
    return true;
}

void ZarvelDelegate::checkInterfaceOrientation(const std::vector<int>& supported)
{
    int orientation = environment_.device.orientation();
    if (orientation == 0)
        orientation = environment_.application.statusBarOrientation();
    bool known = orientation >= 1 && orientation <= 4;
    if (known && std::find(supported.begin(), supported.end(), orientation) != supported.end()) {
        viewController_->setInterfaceOrientation(orientation);
        return;
    }
    log().write(formatText("supportedOrientations: %@", {describeOrientations(supported)}));
    int forced = supported.front();
    log().write(formatText("ZarvelDelegate forcing status bar to: %d from: %d",
                           {std::to_string(forced), std::to_string(orientation)}));
    environment_.application.setStatusBarOrientation(forced);
    viewController_->setInterfaceOrientation(forced);
}

void ZarvelDelegate::createWebView()
{
    if (!webView_)
        webView_ = environment_.application.createWebView();
    platform::BrowserSettings browserSettings;
    browserSettings.scalesPageToFit = boolSetting(settings_, "EnableViewportScale", false);
    browserSettings.allowsInlineMediaPlayback = boolSetting(settings_, "AllowInlineMediaPlayback", false);
    if (!boolSetting(settings_, "MediaPlaybackRequiresUserAction", true))
        browserSettings.mediaPlaybackRequiresUserAction = false;
    webView_->applySettings(browserSettings);
    channel_ = std::make_shared<PageChannel>(webView_);
    viewController_->setWebView(channel_);
}

void ZarvelDelegate::startLocationIfEnabled()
{
    if (!boolSetting(settings_, "EnableLocation", false))
        return;
    // The location plugin is whatever class the plugin map names for the service; an
    // unmapped service starts nothing.
    if (auto location = getCommandInstance(kLocationService)) {
        Value arguments = Value::array();
        Value options = absentValue();
        location->performAction("startLocation:withDict:", arguments, options);
    }
}

void ZarvelDelegate::loadStartPage()
{
    const std::string startPage = environment_.startURL.value_or(kStartPage);
    if (!schemeOf(startPage).empty()) {
        webView_->loadRequest(startPage, kStartPageTimeout);
        return;
    }
    if (auto path = pathForResource(startPage)) {
        webView_->loadRequest(hostSteps::fileURL(*path), kStartPageTimeout);
        return;
    }
    hostSteps::loadMissingStartPageText(*webView_, kWwwFolderName, startPage, log());
    loadFromString_ = true;
}

std::optional<PropertyList> ZarvelDelegate::getBundlePlist(std::string_view name) const
{
    return environment_.bundle.getBundlePlist(name);
}

std::optional<std::string> ZarvelDelegate::pathForResource(std::string_view resourcePath)
{
    return environment_.bundle.pathForResource(resourcePath);
}

std::shared_ptr<ZVPlugin> ZarvelDelegate::getCommandInstance(std::string_view serviceName)
{
    return registry_ ? registry_->getCommandInstance(serviceName) : nullptr;
}

bool ZarvelDelegate::execute(InvokedUrlCommand& command)
{
    return dispatchCommand(command, *this, log());
}

void ZarvelDelegate::flushCommandQueue()
{
    if (commandQueue_)
        commandQueue_->flushCommandQueue();
}

void ZarvelDelegate::evaluate(std::string script)
{
    if (channel_)
        channel_->evaluate(std::move(script));
}

void ZarvelDelegate::evaluateLifecycleScript(std::string script)
{
    if (pageLoaded_)
        evaluate(std::move(script));
}

Value ZarvelDelegate::deviceProperties()
{
    return hostSteps::deviceProperties(environment_.device, *this);
}

std::vector<std::string> ZarvelDelegate::pageLoadStatements()
{
    return hostSteps::pageLoadStatements(sessionKey_, deviceProperties(), environment_.bundle, log());
}

void ZarvelDelegate::webViewDidFinishLoad()
{
    if (!channel_)
        return;
    pageLoaded_ = true;
    auto statements = pageLoadStatements();
    environment_.application.setNetworkActivityIndicatorVisible(false);
    if (boolSetting(settings_, "AutoHideSplashScreen", true))
        setSplashHidden(true);
    // The controller pushes the current interface orientation, with the rest of the page-load
    // statements, in the same order, in one evaluation.
    hostSteps::evaluatePageLoad(*channel_, std::move(statements), viewController_->rotationScript());
}

void ZarvelDelegate::webViewDidFailLoad(const std::string& errorDescription)
{
    hostSteps::logLoadFailure(log(), errorDescription);
}

void ZarvelDelegate::webViewDidReportError(const platform::PageError& error)
{
    hostSteps::logPageError(log(), error);
}

bool ZarvelDelegate::shouldStartLoad(const platform::NavigationRequest& request)
{
    NavigationContext context{whitelist_.get(), boolSetting(settings_, "OpenAllWhitelistURLsInWebView", false),
                              webView_ && webView_->mainDocumentURL().has_value(), loadFromString_};
    return hostSteps::carryOutNavigation(
        decideNavigation(request, context), request,
        {environment_.application, environment_.device, [this] { flushCommandQueue(); }, loadFromString_,
         "ZarvelDelegate::shouldStartLoadWithRequest: Received Unhandled URL %@"});
}

bool ZarvelDelegate::handleOpenURL(const std::string& url)
{
    if (url.empty())
        return false;
    // The URL comes from outside the app: it goes into the script as string contents only.
    evaluate(formatText("handleOpenURL(\"%@\");", {javascriptStringContents(url)}));
    environment_.device.notifications().post(platform::notification::kHandleOpenURL, url);
    return true;
}

void ZarvelDelegate::applicationWillResignActive()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('resign');");
}

void ZarvelDelegate::applicationDidEnterBackground()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('pause');");
    environment_.device.notifications().post(platform::notification::kDidEnterBackground);
}

void ZarvelDelegate::applicationWillEnterForeground()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('resume');");
    environment_.device.notifications().post(platform::notification::kWillEnterForeground);
}

void ZarvelDelegate::applicationDidBecomeActive()
{
    evaluateLifecycleScript("Zarvel.fireDocumentEvent('active');");
}

void ZarvelDelegate::applicationWillTerminate()
{
    log().write("applicationWillTerminate");
    hostSteps::emptyTemporaryFolder(environment_.folders.temporary, log());
    // Plugins hear of the end through the platform's notification.
    environment_.device.notifications().post(platform::notification::kWillTerminate);
}

void ZarvelDelegate::applicationDidReceiveMemoryWarning()
{
    environment_.device.notifications().post(platform::notification::kMemoryWarning);
}

}  // namespace zarvel
