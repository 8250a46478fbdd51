/*
 * Decides what a navigation request leads to, apart from carrying it out: decideNavigation maps
 * the URL's scheme and the host's context to one NavigationDecision, and allowsLoad says which
 * decisions let the web view load.
 */
#include "host/NavigationPolicy.h"

#include "access/ZVWhitelist.h"

namespace zarvel {

std::string schemeOf(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return {};
    }
    return url.substr(0, colon);
}

// The order of the tests matters: zar and file come first, whitelisted schemes next, and the
// one-time pass after a text page comes before tel and about, so "mailto:x" is allowed once after
// a text page and is otherwise Unhandled.
NavigationDecision decideNavigation(const platform::NavigationRequest& request, const NavigationContext& context)
{
    const std::string scheme = schemeOf(request.url);
    if (scheme == "zar")
        return NavigationDecision::FlushCommandQueue;
    if (scheme == "file")
        return NavigationDecision::AllowFile;
    if (access::ZVWhitelist::schemeIsAllowed(scheme)) {
        // With no whitelist, every URL of a whitelisted scheme is refused.
        if (!context.whitelist || !context.whitelist->URLIsAllowed(request.url))
            return NavigationDecision::RefuseNotWhitelisted;
        if (context.openAllWhitelistURLsInWebView)
            return NavigationDecision::AllowInWebView;
        // Unless every whitelisted URL opens in the web view, a navigation of type Other goes to
        // the system once the page has a main document.
        if (request.type == platform::NavigationType::Other && context.hasMainDocument)
            return NavigationDecision::OpenWithSystem;
        return NavigationDecision::AllowWhitelisted;
    }
    if (context.loadFromString)
        return NavigationDecision::AllowOnceAfterTextPage;
    if (scheme == "tel")
        return NavigationDecision::AllowTel;
    if (scheme == "about")
        return NavigationDecision::RefuseAbout;
    return NavigationDecision::Unhandled;
}

// FlushCommandQueue, OpenWithSystem, Unhandled and the refusals all keep the web view from
// loading.
bool allowsLoad(NavigationDecision decision)
{
    switch (decision) {
    case NavigationDecision::AllowFile:
    case NavigationDecision::AllowInWebView:
    case NavigationDecision::AllowWhitelisted:
    case NavigationDecision::AllowOnceAfterTextPage:
    case NavigationDecision::AllowTel:
        return true;
    default:
        return false;
    }
}

}  // namespace zarvel
