#include "access/CompiledPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace zarvel::access {

struct CompiledPattern::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

namespace {

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Match data is scratch space that one match writes to; each thread keeps its own, so
// that concurrent questions share only the read-only compiled code.
pcre2_match_data* threadMatchData()
{
    thread_local std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(1, nullptr));
    return data.get();
}

}  // namespace

CompiledPattern::CompiledPattern(std::unique_ptr<Code> code) : code_(std::move(code)) {}

CompiledPattern::~CompiledPattern() = default;

std::unique_ptr<CompiledPattern> CompiledPattern::compile(const std::string& pattern, std::string& error)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Anchored at both ends: a pattern must cover the whole host, never a part of it.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_ANCHORED | PCRE2_ENDANCHORED, &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        error = std::string(reinterpret_cast<const char*>(message)) + " at offset " + std::to_string(errorOffset);
        return nullptr;
    }
    // Without JIT support the interpreter runs the same pattern; only speed differs.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto owned = std::make_unique<Code>();
    owned->code = code;
    return std::unique_ptr<CompiledPattern>(new CompiledPattern(std::move(owned)));
}

bool CompiledPattern::matchesWhole(std::string_view text) const
{
    int result = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             threadMatchData(), nullptr);
    return result >= 0;
}

}  // namespace zarvel::access
