#pragma once

#include <optional>
#include <string>

#include "platform/BrowserView.h"

namespace zarvel {

namespace access {
class ZVWhitelist;
}

// What the host does with a navigation the web view is about to make. The first rule
// that holds decides.
enum class NavigationDecision {
    FlushCommandQueue,       // the bridge signal ("zar"); refused
    AllowFile,               // a file URL
    RefuseNotWhitelisted,    // a governed scheme whose host is refused
    AllowInWebView,          // "OpenAllWhitelistURLsInWebView" is set; logged, allowed
    OpenWithSystem,          // a script navigated away from a shown page; refused here
    AllowWhitelisted,
    AllowOnceAfterTextPage,  // the load of the error page given as text
    AllowTel,
    RefuseAbout,
    Unhandled,               // logged, handed to the system or the plugins; refused
};

struct NavigationContext {
    const access::ZVWhitelist* whitelist = nullptr;  // none refuses every governed URL
    bool openAllWhitelistURLsInWebView = false;
    bool hasMainDocument = false;
    bool loadFromString = false;
};

NavigationDecision decideNavigation(const platform::NavigationRequest& request, const NavigationContext& context);

// Whether the web view may go on with the navigation.
bool allowsLoad(NavigationDecision decision);

// The scheme of a URL text as written, without the colon; empty when there is none.
std::string schemeOf(const std::string& url);

}  // namespace zarvel
