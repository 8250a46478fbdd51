// What one whitelist question costs: the request filter asks one for every request of the
// process. Patterns are compiled once, when the whitelist is made; the last benchmark
// shows what compiling them again for every question would cost instead.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <vector>

#include "access/HostOfUrl.h"
#include "access/ZVWhitelist.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::bench {
namespace {

constexpr const char* kUrl = "https://api.target.com/v1/items?page=2";

// 99 entries that do not match, in the three usual forms, then the one that does.
std::vector<std::string> hundredEntries()
{
    std::vector<std::string> entries;
    for (int i = 0; i < 99; ++i) {
        switch (i % 3) {
        case 0: entries.push_back("host" + std::to_string(i) + ".example.com"); break;
        case 1: entries.push_back("*.domain" + std::to_string(i) + ".com"); break;
        default: entries.push_back("site" + std::to_string(i) + ".*"); break;
        }
    }
    entries.push_back("*.target.com");
    return entries;
}

void URLIsAllowedMatchingLast(benchmark::State& state)
{
    platform::sim::RecordingLog log;
    access::ZVWhitelist whitelist(hundredEntries(), log);
    for (auto _ : state)
        benchmark::DoNotOptimize(whitelist.URLIsAllowed(kUrl));
    if (!log.lines.empty())
        state.SkipWithError("the URL was refused");
}
BENCHMARK(URLIsAllowedMatchingLast);

// What the request filter asks: the loader has parsed the URL already.
void URLIsAllowedParsedMatchingLast(benchmark::State& state)
{
    platform::sim::RecordingLog log;
    access::ZVWhitelist whitelist(hundredEntries(), log);
    auto parsed = *access::parseUrl(kUrl);
    for (auto _ : state)
        benchmark::DoNotOptimize(whitelist.URLIsAllowed(parsed));
}
BENCHMARK(URLIsAllowedParsedMatchingLast);

void URLIsAllowedWithWildcard(benchmark::State& state)
{
    auto entries = hundredEntries();
    entries.back() = "*";
    platform::sim::RecordingLog log;
    access::ZVWhitelist whitelist(entries, log);
    for (auto _ : state)
        benchmark::DoNotOptimize(whitelist.URLIsAllowed(kUrl));
}
BENCHMARK(URLIsAllowedWithWildcard);

// The naive reading of the rules: expand and compile every pattern for each question,
// stopping at the first match (no JIT: compiling it would cost more than it saves).
void CompilePatternsOnEveryQuestion(benchmark::State& state)
{
    auto entries = hundredEntries();
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    for (auto _ : state) {
        std::string host = *access::hostOfUrl(kUrl);
        bool allowed = false;
        for (const auto& pattern : access::ZVWhitelist::processWhitelist(entries).patterns) {
            int error = 0;
            PCRE2_SIZE offset = 0;
            pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                             PCRE2_ANCHORED | PCRE2_ENDANCHORED, &error, &offset, nullptr);
            allowed = code && pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(host.data()), host.size(), 0, 0,
                                          data, nullptr) >= 0;
            pcre2_code_free(code);
            if (allowed)
                break;
        }
        benchmark::DoNotOptimize(allowed);
    }
    pcre2_match_data_free(data);
}
BENCHMARK(CompilePatternsOnEveryQuestion);

}  // namespace
}  // namespace zarvel::bench
