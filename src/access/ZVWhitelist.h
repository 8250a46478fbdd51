#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"
#include "platform/UrlLoading.h"

namespace zarvel::access {

class CompiledPattern;

// The external hosts the page may reach, from the "ExternalHosts" list of Zarvel.plist.
//
// Each entry becomes one regular expression when the whitelist is made; a question then
// runs them in entry order against the URL's host (a whole, case-sensitive match) and
// stops at the first that matches. The whitelist never changes after construction, so
// any thread may ask it at the same time (the request filter asks from whichever thread
// loads). The log must outlive the whitelist.
class ZVWhitelist {
public:
    struct Expansion {
        std::vector<std::string> patterns;
        bool allowAll = false;
    };

    ZVWhitelist(std::optional<std::vector<std::string>> whitelist, platform::Log& log);
    ~ZVWhitelist();
    ZVWhitelist(const ZVWhitelist&) = delete;
    ZVWhitelist& operator=(const ZVWhitelist&) = delete;

    // Turns entries into patterns, in entry order; a lone "*" sets allowAll and ends the
    // list.
    static Expansion processWhitelist(const std::vector<std::string>& entries);

    // Four parts split at ".", each "*" or a decimal number from 0 to 255.
    static bool isIPv4Address(std::string_view text);

    // Whether the whitelist governs the scheme: exactly "http", "https", "ftp", "ftps".
    static bool schemeIsAllowed(std::string_view scheme);

    // Whether the URL's host is allowed. A URL whose host cannot be told for sure is
    // refused (see HostOfUrl.h). Refusals are logged.
    bool URLIsAllowed(std::string_view urlText) const;
    bool URLIsAllowed(const platform::ParsedUrl& url) const;

    static std::string errorStringForURL(std::string_view urlText);

    const std::optional<std::vector<std::string>>& whitelist() const { return whitelist_; }
    const std::optional<std::vector<std::string>>& expandedWhitelist() const { return expandedWhitelist_; }
    bool allowAll() const { return allowAll_; }

private:
    bool hostIsAllowed(const std::optional<std::string>& host, std::string_view urlText) const;
    void compilePatterns();

    std::optional<std::vector<std::string>> whitelist_;
    std::optional<std::vector<std::string>> expandedWhitelist_;
    bool allowAll_ = false;
    struct Pattern {
        std::unique_ptr<CompiledPattern> compiled;  // none for an invalid pattern
        bool addressOnly = false;                   // made from an IPv4 address entry
    };
    std::vector<Pattern> patterns_;  // one per expanded pattern, in entry order
    platform::Log& log_;
};

}  // namespace zarvel::access
