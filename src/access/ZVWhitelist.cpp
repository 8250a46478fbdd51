/*
 * Rewrites each entry into a regular expression, compiles it, and answers host questions against
 * the compiled list in entry order. The constructor runs processWhitelist and then
 * compilePatterns. Without a list it only logs and leaves expandedWhitelist_ empty, so every later
 * question is refused and logged again.
 */
#include "access/ZVWhitelist.h"

#include <array>

#include "access/CompiledPattern.h"
#include "access/HostOfUrl.h"

namespace zarvel::access {

namespace {

constexpr std::string_view kNotInitialized =
    "ERROR: ZVWhitelist was not initialized properly, all urls will be disallowed.";

// What a trailing ".*" of a host name stands for: a top-level domain.
constexpr std::string_view kTopLevelDomains =
    "(aero|asia|arpa|biz|cat|com|coop|edu|gov|info|int|jobs|mil|mobi|museum|name|net|org|pro|tel|travel|xxx|[a-z]["
    "a-z])";

constexpr std::array<std::string_view, 4> kGovernedSchemes = {"http", "https", "ftp", "ftps"};

std::string replaceAll(std::string_view text, char from, std::string_view to)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    return result;
}

// "*.example.*" becomes "(\s{0}|*.)example." plus the domain group, then
// "(\s{0}|.*\.)example\.(aero|…|[a-z][a-z])".
std::string expandEntry(std::string entry)
{
    // Judged before any rewrite, so the trailing "*" of "10.0.0.*" stays a number wildcard rather
    // than becoming a domain group.
    bool address = ZVWhitelist::isIPv4Address(entry);
    // "\s{0}" matches the empty string, so the prefix allows either no sub-domain or any
    // sub-domain ending in a dot.
    if (entry.starts_with("*."))
        entry = "(\\s{0}|*.)" + entry.substr(2);
    if (!address && entry.ends_with(".*")) {
        // Drops only the star, keeping the dot before the domain group.
        entry.pop_back();
        entry += kTopLevelDomains;
    }
    // Dots first, then stars: the dots that the star rewrite brings in are wildcards.
    entry = replaceAll(entry, '.', "\\.");
    return replaceAll(entry, '*', ".*");
}

}  // namespace

ZVWhitelist::ZVWhitelist(std::optional<std::vector<std::string>> whitelist, platform::Log& log)
    : whitelist_(std::move(whitelist)), log_(log)
{
    if (!whitelist_) {
        log_.write(kNotInitialized);
        return;
    }
    auto expansion = processWhitelist(*whitelist_);
    expandedWhitelist_ = std::move(expansion.patterns);
    allowAll_ = expansion.allowAll;
    compilePatterns();
}

ZVWhitelist::~ZVWhitelist() = default;

ZVWhitelist::Expansion ZVWhitelist::processWhitelist(const std::vector<std::string>& entries)
{
    Expansion expansion;
    for (const auto& entry : entries) {
        // Entries after "*" are not expanded; the patterns before it are still returned, but
        // allowAll overrides them.
        if (entry == "*") {
            expansion.allowAll = true;
            break;
        }
        expansion.patterns.push_back(expandEntry(entry));
    }
    return expansion;
}

void ZVWhitelist::compilePatterns()
{
    // Index i pairs each pattern with its entry, because processWhitelist emits them in order.
    for (size_t i = 0; i < expandedWhitelist_->size(); ++i) {
        const auto& pattern = (*expandedWhitelist_)[i];
        std::string error;
        auto compiled = CompiledPattern::compile(pattern, error);
        // A failed pattern is still kept, with no compiled form, so patterns_ stays one per
        // pattern; hostIsAllowed skips it.
        if (!compiled) {
            log_.write("ERROR: ZVWhitelist entry '" + (*whitelist_)[i] + "' gives the invalid pattern '" + pattern +
                       "' (" + error + "); it matches no host.");
        }
        // An address entry such as "10.0.0.*" means addresses only: its pattern would
        // also match the host name "10.0.0.evil.test", which DNS can point anywhere.
        patterns_.push_back({std::move(compiled), isIPv4Address((*whitelist_)[i])});
    }
}

// "10.0.0.*" gives four pieces and passes; "*" alone gives one piece, and "1..2.3" has an empty
// piece, so both fail.
bool ZVWhitelist::isIPv4Address(std::string_view text)
{
    int pieces = 0;
    size_t start = 0;
    while (true) {
        auto end = text.find('.', start);
        auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++pieces;
        if (piece != "*") {
            // A piece holds at most three digits, so value cannot exceed 999 before the range
            // check.
            if (piece.empty() || piece.size() > 3)
                return false;
            int value = 0;
            for (char c : piece) {
                if (c < '0' || c > '9')
                    return false;
                value = value * 10 + (c - '0');
            }
            if (value > 255)
                return false;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pieces == 4;
}

bool ZVWhitelist::schemeIsAllowed(std::string_view scheme)
{
    for (auto governed : kGovernedSchemes) {
        if (scheme == governed)
            return true;
    }
    return false;
}

std::string ZVWhitelist::errorStringForURL(std::string_view urlText)
{
    return "ERROR whitelist rejection: url='" + std::string(urlText) + "'";
}

bool ZVWhitelist::URLIsAllowed(std::string_view urlText) const
{
    // With no list or with allowAll, the answer does not depend on the host, so the host is not
    // worked out.
    if (!expandedWhitelist_ || allowAll_)
        return hostIsAllowed(std::nullopt, urlText);
    return hostIsAllowed(hostOfUrl(urlText), urlText);
}

bool ZVWhitelist::URLIsAllowed(const platform::ParsedUrl& url) const
{
    if (!expandedWhitelist_ || allowAll_)
        return hostIsAllowed(std::nullopt, url.text);
    return hostIsAllowed(hostOfUrl(url), url.text);
}

bool ZVWhitelist::hostIsAllowed(const std::optional<std::string>& host, std::string_view urlText) const
{
    // Logged on each question, not only at construction.
    if (!expandedWhitelist_) {
        log_.write(kNotInitialized);
        return false;
    }
    if (allowAll_)
        return true;
    // A host that could not be told falls through to the logged refusal.
    if (host) {
        bool address = isDottedQuad(*host);
        for (const auto& pattern : patterns_) {
            // Address-only patterns are tried only for a host that isDottedQuad accepts; a null
            // compiled pattern matches nothing.
            if (pattern.compiled && (address || !pattern.addressOnly) && pattern.compiled->matchesWhole(*host))
                return true;
        }
    }
    log_.write(errorStringForURL(urlText));
    return false;
}

}  // namespace zarvel::access
