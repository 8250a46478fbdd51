#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarvel::access {

// One whitelist pattern, compiled once with PCRE2 (JIT where the machine has it) to match
// whole texts, letter case significant. Matching is safe from several threads at once.
class CompiledPattern {
public:
    // None when the pattern is not a valid regular expression; the error says why.
    static std::unique_ptr<CompiledPattern> compile(const std::string& pattern, std::string& error);
    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    bool matchesWhole(std::string_view text) const;

private:
    struct Code;
    explicit CompiledPattern(std::unique_ptr<Code> code);
    std::unique_ptr<Code> code_;
};

}  // namespace zarvel::access
