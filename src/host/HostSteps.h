#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/PageChannel.h"
#include "bridge/Value.h"
#include "bridge/ZVCommandDelegate.h"
#include "host/Bundle.h"
#include "host/NavigationPolicy.h"
#include "platform/Application.h"
#include "platform/BrowserView.h"
#include "platform/Device.h"

// The steps both hosts take alike (the application host and the embeddable controller),
// written once; each host calls them with what it owns.
namespace zarvel::hostSteps {

// A fresh session key: the signed decimal text of a 32-bit random number.
std::string freshSessionKey();

// The file URL of a local path.
std::string fileURL(const std::string& path);

// The device information written into the page as DeviceInfo; the connection type comes
// from the plugin `plugins` serve for the connection service.
Value deviceProperties(platform::Device& device, ZVCommandDelegate& plugins);

// "DeviceInfo = …;" and, when the bundle has a Settings property list the JSON writer can
// write, the "window.Settings = …;" line.
std::string deviceInitializationScript(const Value& deviceProperties, const Bundle& bundle);

// The settings file's top-level dictionary; none, with the warning the launch gives, when the
// file is missing or unreadable or has no "Plugins".
std::optional<Value> readSettingsFile(const Bundle& bundle, platform::Log& log);

// The error page for a start page the web folder does not have, logged and loaded as text.
void loadMissingStartPageText(platform::BrowserView& webView, const std::string& wwwFolderName,
                              const std::string& startPage, platform::Log& log);

// The first statements of every page load: the session key, then DeviceInfo (and
// window.Settings), whose script is logged as "Device initialization: …".
std::vector<std::string> pageLoadStatements(const std::string& sessionKey, const Value& deviceProperties,
                                            const Bundle& bundle, platform::Log& log);

// Ends a page load: the statements, the rotation script and the scripts plugins wrote before
// the page could run them, in that order, in one evaluation.
void evaluatePageLoad(PageChannel& channel, std::vector<std::string> statements, std::string rotationScript);

// The log lines of a page that failed to load, and of an uncaught error of the page.
void logLoadFailure(platform::Log& log, const std::string& errorDescription);
void logPageError(platform::Log& log, const platform::PageError& error);

// Removes everything in the temporary folder (the folder itself stays), logging each
// entry that cannot be removed.
void emptyTemporaryFolder(const std::filesystem::path& temporary, platform::Log& log);

// What a navigation decision makes the host do besides answering the web view.
struct NavigationEffects {
    platform::Application& application;
    platform::Device& device;
    std::function<void()> flushCommandQueue;
    bool& loadFromString;
    // The log line of a URL no rule handles, with "%@" for the URL.
    const char* unhandledURLFormat;
};

// Carries out the decision and answers whether the web view may load the request.
bool carryOutNavigation(NavigationDecision decision, const platform::NavigationRequest& request,
                        NavigationEffects effects);

}  // namespace zarvel::hostSteps
