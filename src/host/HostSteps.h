#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "bridge/Value.h"
#include "bridge/ZVCommandDelegate.h"
#include "host/Bundle.h"
#include "host/NavigationPolicy.h"
#include "platform/Application.h"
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
