/*
 * Holds the launch and page-load steps that the hosts share, as free functions that take the
 * host's own objects. A page load starts with pageLoadStatements (the session key, then DeviceInfo
 * and any window.Settings). evaluatePageLoad then adds the rotation script and the scripts held
 * until the page loaded, and sends them all in one evaluation. For navigation, decideNavigation
 * picks a decision, and carryOutNavigation carries out its side effects through NavigationEffects
 * and answers with allowsLoad.
 */
#include "host/HostSteps.h"

#include <glib.h>

#include <random>
#include <system_error>

#include "bridge/ConnectionTypeProvider.h"
#include "bridge/Format.h"
#include "bridge/JsonText.h"
#include "bridge/ZVPlugin.h"
#include "host/PageErrorText.h"
#include "platform/NotificationCenter.h"

namespace zarvel::hostSteps {

namespace fs = std::filesystem;

// The hosts' own services, looked up by name.
static constexpr const char* kConnectionService = "com.zarvel.connection";

// The random value is cast to int32_t, so a draw above 2147483647 wraps to a negative number and
// its text begins with '-'.
std::string freshSessionKey()
{
    std::random_device random;
    return std::to_string(static_cast<int32_t>(random()));
}

std::string fileURL(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string url = uri ? uri : "file://" + path;
    g_free(uri);
    return url;
}

// The connection entry appears only when the connection plugin implements ConnectionTypeProvider,
// and its "type" only when a type is known, so it may be an empty dictionary.
Value deviceProperties(platform::Device& device, ZVCommandDelegate& plugins)
{
    auto properties = device.properties();
    Value info = {
        {"platform", properties.model},
        {"version", properties.systemVersion},
        {"uuid", properties.uniqueIdentifier},
        {"name", properties.name},
        {"zar", ZARVEL_VERSION},
    };
    auto plugin = plugins.getCommandInstance(kConnectionService);
    if (auto connection = std::dynamic_pointer_cast<ConnectionTypeProvider>(plugin)) {
        Value description = Value::object();
        if (auto type = connection->connectionType())
            description["type"] = *type;
        info["connection"] = std::move(description);
    }
    return info;
}

std::string deviceInitializationScript(const Value& deviceProperties, const Bundle& bundle)
{
    std::string script = formatText("DeviceInfo = %@;", {toJsonText(deviceProperties)});
    // Settings reach the page only when the JSON writer can write them and the top level is a
    // dictionary, a list or a text; a number or a boolean top level is left out.
    if (auto pageSettings = bundle.getBundlePlist("Settings"); pageSettings && pageSettings->jsonWritable) {
        const Value& value = pageSettings->value;
        if (value.is_object() || value.is_array() || value.is_string())
            script += formatText("\nwindow.Settings = %@;", {toJsonText(value)});
    }
    return script;
}

// Both failures log the launch's warning and give nothing, which the host takes as a stop. The
// dictionary is moved out of the freshly read list.
std::optional<Value> readSettingsFile(const Bundle& bundle, platform::Log& log)
{
    auto settingsFile = bundle.getBundlePlist("Zarvel");
    if (!settingsFile || !settingsFile->value.is_object()) {
        log.write(formatText("WARNING: %@.plist is missing.", {"Zarvel"}));
        return std::nullopt;
    }
    if (!settingsFile->value.contains("Plugins")) {
        log.write(formatText("WARNING: %@ key in %@.plist is missing! Zarvel will not work, you need to have this key.",
                             {"Plugins", "Zarvel"}));
        return std::nullopt;
    }
    return std::move(settingsFile->value);
}

// The same error text is logged and shown as the page's body, with no base URL.
void loadMissingStartPageText(platform::BrowserView& webView, const std::string& wwwFolderName,
                              const std::string& startPage, platform::Log& log)
{
    std::string error = formatText("ERROR: Start Page at '%@/%@' was not found.", {wwwFolderName, startPage});
    log.write(formatText("%@", {error}));
    webView.loadHTMLString(formatText("<html><body> %@ </body></html>", {error}), std::nullopt);
}

// The session key comes first, so it is set before the device script runs.
std::vector<std::string> pageLoadStatements(const std::string& sessionKey, const Value& deviceProperties,
                                            const Bundle& bundle, platform::Log& log)
{
    std::vector<std::string> statements;
    statements.push_back(formatText("Zarvel.sessionKey = \"%@\";", {sessionKey}));
    std::string deviceScript = deviceInitializationScript(deviceProperties, bundle);
    log.write(formatText("Device initialization: %@", {deviceScript}));
    statements.push_back(std::move(deviceScript));
    return statements;
}

void evaluatePageLoad(PageChannel& channel, std::vector<std::string> statements, std::string rotationScript)
{
    statements.push_back(std::move(rotationScript));
    for (auto& held : channel.takeHeldUntilLoaded())
        statements.push_back(std::move(held));
    channel.evaluateStatements(std::move(statements), {});
}

void logLoadFailure(platform::Log& log, const std::string& errorDescription)
{
    log.write(formatText("Failed to load webpage with error: %@", {errorDescription}));
}

void logPageError(platform::Log& log, const platform::PageError& error)
{
    for (const auto& line : pageErrorLines(error))
        log.write(line);
}

// A missing or unreadable folder is left alone without a message. Each entry is removed on its
// own, so one failure is logged and does not stop the rest.
void emptyTemporaryFolder(const fs::path& temporary, platform::Log& log)
{
    std::error_code error;
    fs::directory_iterator entries(temporary, error);
    if (error)
        return;
    // Removing an entry removes what is below it; links are removed, never followed.
    for (const auto& entry : entries) {
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        if (removal)
            log.write(formatText("Failed to delete: %@ (error: %@)", {entry.path().string(), removal.message()}));
    }
}

// Decisions with no side effect (AllowFile, AllowWhitelisted, AllowTel and the refusals) fall to
// the default case. An unhandled URL goes to the system when the system can open it, and otherwise
// is posted as kHandleOpenURL for plugins to take.
bool carryOutNavigation(NavigationDecision decision, const platform::NavigationRequest& request,
                        NavigationEffects effects)
{
    switch (decision) {
    case NavigationDecision::FlushCommandQueue: effects.flushCommandQueue(); break;
    case NavigationDecision::AllowInWebView:
        effects.device.log().write("OpenAllWhitelistURLsInWebView set: opening in webview");
        break;
    case NavigationDecision::OpenWithSystem: effects.application.openURL(request.url); break;
    // loadFromString refers to the host's own flag, so clearing it lets only one navigation pass
    // after a page loaded from text.
    case NavigationDecision::AllowOnceAfterTextPage: effects.loadFromString = false; break;
    case NavigationDecision::Unhandled:
        effects.device.log().write(formatText(effects.unhandledURLFormat, {request.url}));
        if (effects.application.canOpenURL(request.url))
            effects.application.openURL(request.url);
        else
            effects.device.notifications().post(platform::notification::kHandleOpenURL, request.url);
        break;
    default: break;
    }
    return allowsLoad(decision);
}

}  // namespace zarvel::hostSteps
