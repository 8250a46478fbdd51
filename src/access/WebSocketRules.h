#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace zarvel::access {

class ZVWhitelist;

// WebKit's content-blocker rules that keep WebSocket connections (which no request hook of
// WebKitGTK sees) to the hosts the whitelist allows: one rule blocks every ws and wss URL,
// then one "ignore-previous-rules" rule per allowed host pattern lets its hosts through.
//
// The blocker's url-filter is a small regular-expression language without alternation and
// matched against the whole URL, so each whitelist pattern is translated:
// - the top-level-domain alternative of "example.*" becomes one rule per alternative;
// - a wildcard ".*" in a host name becomes "[^/:@]*", which cannot leave the host: the
//   filter is "^wss?://" + optional user info + host + optional port + "/", so a match
//   pins the host exactly where WebKit's URL has it (the user info ends at the URL's one
//   "@", the port starts at the host's ":", the path at the first "/");
// - the sub-domain prefix "(\s{0}|.*\.)" becomes "([^/:@]*\.)?";
// - the wildcard of an IPv4 entry ("10.0.0.*") becomes "[0-9]+": the whitelist admits
//   dotted-quad hosts only there, and WebKit writes every IPv4 host in that form.
// A pattern with anything else (an entry that is not a host name) cannot be translated;
// its hosts stay blocked for WebSockets and the caller logs it.
struct WebSocketRules {
    // The rule list as JSON; none when nothing is blocked (a lone "*" entry).
    std::optional<std::string> json;
    // The entries whose pattern could not be translated.
    std::vector<std::string> untranslated;
};

// From the "ExternalHosts" entries, or none when the settings have no list (then every
// WebSocket connection is blocked, as the whitelist refuses every host).
WebSocketRules webSocketRules(const std::optional<std::vector<std::string>>& entries);

// The rule list of a whitelist as JSON, ready for the web view's content blocker; none when
// nothing is blocked. Each entry whose pattern cannot be translated is logged: its hosts
// stay blocked for WebSocket connections.
std::optional<std::string> webSocketRuleList(const ZVWhitelist& whitelist, platform::Log& log);

// The url-filter texts of one whitelist pattern; none when it cannot be translated.
std::optional<std::vector<std::string>> webSocketUrlFilters(std::string_view pattern, bool addressEntry);

}  // namespace zarvel::access
