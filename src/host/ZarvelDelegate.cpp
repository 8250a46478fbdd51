/*
 * The application host's launch and event handling. The constructor sets up cookies, folders and
 * the request filter. Launch reads the settings and then builds the whitelist, view controller,
 * window, web view, page channel, plugin registry and command queue, in that order, before
 * requesting the start page. Each navigation is judged by decideNavigation and acted on here. A
 * finished load runs the session key, device info, page settings, rotation and held scripts as one
 * evaluation, and application events reach the page as document events once a page has loaded.
 */
#include "host/ZarvelDelegate.h"

#include <glib.h>

#include <algorithm>
#include <random>
#include <system_error>

#include "access/ZVURLProtocol.h"
#include "bridge/CommandDispatcher.h"
#include "bridge/ConnectionTypeProvider.h"
#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "host/LaunchWhitelist.h"
#include "host/NavigationPolicy.h"
#include "host/Orientation.h"
#include "host/PageErrorText.h"
#include "host/SettingsValues.h"

namespace zarvel {

namespace fs = std::filesystem;

namespace {

// Draws one value from std::random_device and writes it as a signed 32-bit decimal, so the key may
// begin with a minus sign (for example "-1234567"). It holds only digits and a sign, so it can go
// between quotes in a script unescaped.
std::string freshSessionKey()
{
    std::random_device random;
    return std::to_string(static_cast<int32_t>(random()));
}

// Writes the list in parentheses, comma-separated: {1, 3} gives "(1, 3)" and an empty list gives
// "()".
std::string describeOrientations(const std::vector<int>& orientations)
{
    std::string text = "(";
    for (size_t i = 0; i < orientations.size(); ++i)
        text += (i ? ", " : "") + std::to_string(orientations[i]);
    return text + ")";
}

std::string fileURL(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string url = uri ? uri : "file://" + path;
    g_free(uri);
    return url;
}

}  // namespace

// The session key is made once per host, so every page this host loads gets the same key.
ZarvelDelegate::ZarvelDelegate(HostEnvironment environment)
    : environment_(std::move(environment)),
      sessionKey_(freshSessionKey()),
      splash_(environment_.device, environment_.application, environment_.bundle, settings_)
{
    // bundleWww is filled in before the folders go to the device, so the device never sees them
    // without the web folder.
    environment_.application.acceptAllCookies((environment_.folders.data / "cookies.sqlite").string());
    environment_.folders.bundleWww = environment_.bundle.wwwFolder();
    environment_.device.setFolders(environment_.folders);
    access::ZVURLProtocol::registerZVHttpURLProtocol();
}

ZarvelDelegate::~ZarvelDelegate()
{
    // Detaching first keeps the web view from calling back into a host that is being taken apart.
    if (webView_)
        webView_->setDelegate(nullptr);
    // Plugins go before the queue and the web view they write to.
    registry_.reset();
    commandQueue_.reset();
}

bool ZarvelDelegate::didFinishLaunchingWithOptions(const LaunchOptions&)
{
    // A bundle without UISupportedInterfaceOrientations gives an empty Value to parse.
    auto supported = parseInterfaceOrientations(environment_.bundle.infoDictionary().value(
        "UISupportedInterfaceOrientations", Value()));

    auto settingsFile = getBundlePlist("Zarvel");
    if (!settingsFile || !settingsFile->value.is_object()) {
        log().write(formatText("WARNING: %@.plist is missing.", {"Zarvel"}));
        return false;
    }
    settings_ = std::move(settingsFile->value);
    if (!settings_.contains("Plugins")) {
        log().write(formatText(
            "WARNING: %@ key in %@.plist is missing! Zarvel will not work, you need to have this key.",
            {"Plugins", "Zarvel"}));
        return false;
    }

    // The whitelist made before the host, or, for a host made without one, from these
    // settings; either way the process's request filter judges by it from now on.
    whitelist_ = environment_.whitelist
                     ? environment_.whitelist
                     : std::make_shared<const access::ZVWhitelist>(externalHostsOf(settings_), log());
    access::ZVURLProtocol::offerWhitelist(whitelist_);

    // The view controller must exist before createWebView, which hands it the channel. The
    // registry and queue below need that channel_.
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

    startLocationIfEnabled();
    // The web view's delegate is set only after the plugins and queue exist, so no callback finds
    // them missing.
    webView_->setDelegate(this);
    window_->setContent(webView_);
    loadStartPage();
    window_->makeKeyAndVisible();
    // When the start page was not found and the error text was loaded instead, the splash is
    // hidden at once so the error shows.
    if (loadFromString_)
        setSplashHidden(true);
    return true;
}

void ZarvelDelegate::checkInterfaceOrientation(const std::vector<int>& supported)
{
    // A device orientation of 0 falls back to the status bar's. Only 1 to 4 count. For example, if
    // the device gives 0, the status bar gives 3 and the supported list is {1, 2}, then 3 is not
    // supported and the first entry, 1, is forced.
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
    // The flag is written only when the setting turns it off; otherwise BrowserSettings' own
    // default stands.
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
        webView_->loadRequest(fileURL(*path), kStartPageTimeout);
        return;
    }
    // With no start page, an error page is loaded from text. loadFromString_ then lets the
    // navigation policy allow the next navigation once.
    std::string error = formatText("ERROR: Start Page at '%@/%@' was not found.", {kWwwFolderName, startPage});
    log().write(formatText("%@", {error}));
    webView_->loadHTMLString(formatText("<html><body> %@ </body></html>", {error}), std::nullopt);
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
    // Before launch there is no registry, so every lookup answers null.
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
    auto properties = environment_.device.properties();
    Value info = {
        {"platform", properties.model},
        {"version", properties.systemVersion},
        {"uuid", properties.uniqueIdentifier},
        {"name", properties.name},
        {"zar", kZarvelVersion},
    };
    auto plugin = getCommandInstance(kConnectionService);
    // Only a plugin that implements ConnectionTypeProvider adds "connection". A provider with no
    // type still gives "connection": {}.
    if (auto connection = std::dynamic_pointer_cast<ConnectionTypeProvider>(plugin)) {
        Value description = Value::object();
        if (auto type = connection->connectionType())
            description["type"] = *type;
        info["connection"] = std::move(description);
    }
    return info;
}

std::string ZarvelDelegate::deviceInitializationScript()
{
    std::string script = formatText("DeviceInfo = %@;", {toJsonText(deviceProperties())});
    // The page's Settings plist is written only when it is JSON-writable and an object, array or
    // string. A number or boolean at the top is left out.
    if (auto pageSettings = getBundlePlist("Settings"); pageSettings && pageSettings->jsonWritable) {
        const Value& value = pageSettings->value;
        if (value.is_object() || value.is_array() || value.is_string())
            script += formatText("\nwindow.Settings = %@;", {toJsonText(value)});
    }
    return script;
}

std::vector<std::string> ZarvelDelegate::pageLoadStatements()
{
    std::vector<std::string> statements;
    statements.push_back(formatText("Zarvel.sessionKey = \"%@\";", {sessionKey_}));
    std::string deviceScript = deviceInitializationScript();
    log().write(formatText("Device initialization: %@", {deviceScript}));
    statements.push_back(std::move(deviceScript));
    return statements;
}

void ZarvelDelegate::webViewDidFinishLoad()
{
    // Loads reported before launch made the channel are ignored.
    if (!channel_)
        return;
    // The flag is set before the statements run and is never cleared, so lifecycle scripts reach
    // every later page.
    pageLoaded_ = true;
    auto statements = pageLoadStatements();
    environment_.application.setNetworkActivityIndicatorVisible(false);
    if (boolSetting(settings_, "AutoHideSplashScreen", true))
        setSplashHidden(true);
    // The controller pushes the current interface orientation; it goes with the rest of the
    // page-load statements, in the same order, in one evaluation.
    statements.push_back(viewController_->rotationScript());
    // Scripts held back until the page loaded run after the rotation script, in the order they
    // were held.
    for (auto& held : channel_->takeHeldUntilLoaded())
        statements.push_back(std::move(held));
    channel_->evaluateStatements(std::move(statements), {});
}

void ZarvelDelegate::webViewDidFailLoad(const std::string& errorDescription)
{
    log().write(formatText("Failed to load webpage with error: %@", {errorDescription}));
}

void ZarvelDelegate::webViewDidReportError(const platform::PageError& error)
{
    for (const auto& line : pageErrorLines(error))
        log().write(line);
}

bool ZarvelDelegate::shouldStartLoad(const platform::NavigationRequest& request)
{
    // The context carries the whitelist, the OpenAllWhitelistURLsInWebView setting, whether the
    // web view already has a main document, and whether the current page came from text.
    NavigationContext context{whitelist_.get(), boolSetting(settings_, "OpenAllWhitelistURLsInWebView", false),
                              webView_ && webView_->mainDocumentURL().has_value(), loadFromString_};
    auto decision = decideNavigation(request, context);
    switch (decision) {
    case NavigationDecision::FlushCommandQueue:
        flushCommandQueue();
        break;
    case NavigationDecision::AllowInWebView:
        log().write("OpenAllWhitelistURLsInWebView set: opening in webview");
        break;
    case NavigationDecision::OpenWithSystem:
        environment_.application.openURL(request.url);
        break;
    case NavigationDecision::AllowOnceAfterTextPage:
        // The one allowed navigation after an error page clears the flag, so later ones are judged
        // normally.
        loadFromString_ = false;
        break;
    case NavigationDecision::Unhandled:
        log().write(formatText("ZarvelDelegate::shouldStartLoadWithRequest: Received Unhandled URL %@", {request.url}));
        // A URL the system cannot open is posted as a notification, so plugins may take it.
        if (environment_.application.canOpenURL(request.url))
            environment_.application.openURL(request.url);
        else
            environment_.device.notifications().post(platform::notification::kHandleOpenURL, request.url);
        break;
    default:
        break;
    }
    // Whether the load goes ahead depends only on the decision, not on the action taken above.
    return allowsLoad(decision);
}

bool ZarvelDelegate::handleOpenURL(const std::string& url)
{
    // An empty URL is refused without reaching the page or the plugins.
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
    // The temporary files are removed before plugins hear of the end.
    emptyTemporaryFolder();
    // Plugins hear of the end through the platform's notification.
    environment_.device.notifications().post(platform::notification::kWillTerminate);
}

void ZarvelDelegate::applicationDidReceiveMemoryWarning()
{
    environment_.device.notifications().post(platform::notification::kMemoryWarning);
}

void ZarvelDelegate::emptyTemporaryFolder()
{
    const fs::path& temporary = environment_.folders.temporary;
    std::error_code error;
    // A missing or unreadable temporary folder ends the cleanup silently.
    fs::directory_iterator entries(temporary, error);
    if (error)
        return;
    // Removing an entry removes what is below it; links are removed, never followed.
    for (const auto& entry : entries) {
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        // A failed entry is logged and the loop goes on with the rest.
        if (removal)
            log().write(formatText("Failed to delete: %@ (error: %@)", {entry.path().string(), removal.message()}));
    }
}

}  // namespace zarvel
