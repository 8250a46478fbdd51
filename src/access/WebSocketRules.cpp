/*
 * Translates each expanded whitelist pattern into alternatives without alternation by recursive
 * descent, multiplying out every group, and wraps each alternative in a full-URL filter.
 * webSocketRules puts the block rule first and then one allow rule per filter, collecting the
 * entries whose pattern fails. webSocketRuleList logs those entries and hands on the JSON.
 */
#include "access/WebSocketRules.h"

#include <nlohmann/json.hpp>

#include "access/ZVWhitelist.h"

namespace zarvel::access {

namespace {

// What processWhitelist puts in front of "*.example.com".
constexpr std::string_view kSubdomainPrefix = "(\\s{0}|.*\\.)";
// A pattern whose alternatives multiply beyond this is an entry nobody writes for a host.
constexpr size_t kMaxFiltersPerPattern = 256;

// There is no '.' here: a dot is accepted only inside the tokens "\." and ".*".
bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

using Alternatives = std::vector<std::string>;

// Declared ahead because a group's branches are sequences, and a sequence may hold a group.
std::optional<Alternatives> translateSequence(std::string_view pattern, size_t& pos, const std::string& wildcard,
                                              int depth);

// A character class of the top-level-domain alternative, such as "[a-z]", kept as it is.
std::optional<Alternatives> translateClass(std::string_view pattern, size_t& pos)
{
    auto end = pattern.find(']', pos);
    // A class with no closing bracket, or the empty class "[]", fails.
    if (end == std::string_view::npos || end == pos + 1)
        return std::nullopt;
    // '-' is a host character, so ranges such as "a-z" pass, while "^" or any other class syntax
    // fails.
    for (size_t i = pos + 1; i < end; ++i) {
        if (!isHostCharacter(pattern[i]))
            return std::nullopt;
    }
    Alternatives piece{std::string(pattern.substr(pos, end - pos + 1))};
    pos = end + 1;
    return piece;
}

// A group "(a|b|…)": one alternative per branch. Groups do not nest in host patterns.
std::optional<Alternatives> translateGroup(std::string_view pattern, size_t& pos, const std::string& wildcard,
                                           int depth)
{
    // A '(' inside a branch arrives with depth 1 and fails.
    if (depth > 0)
        return std::nullopt;
    ++pos;
    Alternatives branches;
    while (true) {
        auto branch = translateSequence(pattern, pos, wildcard, depth + 1);
        if (!branch || pos >= pattern.size())
            return std::nullopt;
        branches.insert(branches.end(), branch->begin(), branch->end());
        // Consumes the ')' or '|' the branch stopped at, and '|' begins the next branch;
        // "(com|net)" gives {"com", "net"}.
        if (pattern[pos++] == ')')
            return branches;
    }
}

std::optional<Alternatives> translateToken(std::string_view pattern, size_t& pos, const std::string& wildcard,
                                           int depth)
{
    auto rest = pattern.substr(pos);
    // Checked before '(' and only at the start, where expandEntry puts it; read as a group, its
    // "\s" would fail.
    if (pos == 0 && rest.starts_with(kSubdomainPrefix)) {
        pos += kSubdomainPrefix.size();
        return Alternatives{"(" + wildcard + "\\.)?"};
    }
    if (rest.starts_with("\\.")) {
        pos += 2;
        return Alternatives{"\\."};
    }
    if (rest.starts_with(".*")) {
        pos += 2;
        return Alternatives{wildcard};
    }
    if (rest.front() == '[')
        return translateClass(pattern, pos);
    if (rest.front() == '(')
        return translateGroup(pattern, pos, wildcard, depth);
    if (isHostCharacter(rest.front())) {
        ++pos;
        return Alternatives{std::string(1, rest.front())};
    }
    // Any other character, such as a lone '.', '?' or '+', fails the whole pattern.
    return std::nullopt;
}

// Up to the end of the pattern, or of the current branch of a group.
std::optional<Alternatives> translateSequence(std::string_view pattern, size_t& pos, const std::string& wildcard,
                                              int depth)
{
    // Starts with one empty alternative, so the first token's alternatives become the results
    // unchanged.
    Alternatives results{""};
    while (pos < pattern.size() && pattern[pos] != ')' && pattern[pos] != '|') {
        auto piece = translateToken(pattern, pos, wildcard, depth);
        if (!piece)
            return std::nullopt;
        Alternatives combined;
        // Builds the cross product: "a(b|c)(d|e)" grows to 1, then 2, then 4 alternatives.
        for (const auto& head : results) {
            for (const auto& tail : *piece)
                combined.push_back(head + tail);
        }
        // Keeps the product from growing without bound; the top-level-domain group alone gives 23
        // alternatives, so two such groups would exceed the cap.
        if (combined.size() > kMaxFiltersPerPattern)
            return std::nullopt;
        results = std::move(combined);
    }
    return results;
}

nlohmann::json rule(const std::string& urlFilter, const char* action)
{
    return {{"trigger", {{"url-filter", urlFilter}, {"url-filter-is-case-sensitive", true}}},
            {"action", {{"type", action}}}};
}

}  // namespace

std::optional<std::vector<std::string>> webSocketUrlFilters(std::string_view pattern, bool addressEntry)
{
    const std::string wildcard = addressEntry ? "[0-9]+" : "[^/:@]*";
    size_t pos = 0;
    auto hosts = translateSequence(pattern, pos, wildcard, 0);
    // If pos is short of the end, a stray ')' or '|' stopped the top-level sequence.
    if (!hosts || pos != pattern.size())
        return std::nullopt;
    std::vector<std::string> filters;
    for (const auto& host : *hosts)
        filters.push_back("^wss?://([^/@]*@)?" + host + "(:[0-9]+)?/");
    return filters;
}

WebSocketRules webSocketRules(const std::optional<std::vector<std::string>>& entries)
{
    WebSocketRules rules;
    // With no list the expansion is empty, so only the block rule is written and every WebSocket
    // URL is refused.
    auto expansion = entries ? ZVWhitelist::processWhitelist(*entries) : ZVWhitelist::Expansion{};
    if (expansion.allowAll)
        return rules;

    nlohmann::json list = nlohmann::json::array();
    // Comes first because an ignore-previous-rules rule only lifts the rules listed before it.
    list.push_back(rule("^wss?:", "block"));
    for (size_t i = 0; i < expansion.patterns.size(); ++i) {
        // processWhitelist emits one pattern per entry in order, so pattern i comes from entry i;
        // patterns is empty when entries is none.
        const std::string& entry = (*entries)[i];
        // Judged on the raw entry, as expandEntry does, so "10.0.0.*" takes the digit wildcard.
        auto filters = webSocketUrlFilters(expansion.patterns[i], ZVWhitelist::isIPv4Address(entry));
        if (!filters) {
            rules.untranslated.push_back(entry);
            continue;
        }
        for (const auto& filter : *filters)
            list.push_back(rule(filter, "ignore-previous-rules"));
    }
    rules.json = list.dump();
    return rules;
}

std::optional<std::string> webSocketRuleList(const ZVWhitelist& whitelist, platform::Log& log)
{
    auto rules = webSocketRules(whitelist.whitelist());
    for (const auto& entry : rules.untranslated)
        log.write("WARNING: ExternalHosts entry '" + entry +
                  "' is not a host pattern WebSocket connections can be checked against; they stay blocked.");
    return rules.json;
}

}  // namespace zarvel::access
