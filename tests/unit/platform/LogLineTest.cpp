/*
 * Checks that Log::oneLine keeps every message on one visible line. Control characters, the C1
 * next-line character and the Unicode line and paragraph separators become escapes, while ordinary
 * text, non-ASCII text and invalid UTF-8 bytes pass unchanged.
 */
#include <gtest/gtest.h>

#include "platform/Log.h"

namespace zarvel::platform {
namespace {

struct LineCase {
    const char* name;
    std::string message;
    std::string line;
};

TEST(LogLineTest, OneMessageIsOneLineAndOrdinaryTextStaysAsItIs)
{
    const LineCase cases[] = {
        {"ordinary text", "[INFO] ready: 100% of C:\\files done", "[INFO] ready: 100% of C:\\files done"},
        {"non-ASCII text", "Grüße, 世界", "Grüße, 世界"},
        {"a forged line", "a\nforged line", "a\\nforged line"},
        {"carriage return", "a\r[INFO] forged", "a\\r[INFO] forged"},
        {"tab", "a\tb", "a\\tb"},
        {"terminal escape", "\x1b[2Jcleared", "\\x1B[2Jcleared"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"next line (C1)", "a\xC2\x85" "b", "a\\u0085b"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        {"invalid UTF-8 stays", "a\xff\xC2", "a\xff\xC2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Log::oneLine(c.message), c.line);
    }
}

}  // namespace
}  // namespace zarvel::platform
