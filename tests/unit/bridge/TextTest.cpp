#include <gtest/gtest.h>

#include "bridge/Format.h"
#include "bridge/JsonText.h"

namespace zarvel {
namespace {

TEST(FormatTextTest, FillsPlaceholdersInOrderWithoutRescanningValues)
{
    EXPECT_EQ(formatText("was %d, expected %d", {"1", "2"}), "was 1, expected 2");
    EXPECT_EQ(formatText("%@::%s - Error: %@", {"f.cpp", "fn", "%@ stays"}), "f.cpp::fn - Error: %@ stays");
    EXPECT_EQ(formatText("%@/photo_%03d.jpg", {"/tmp", "007"}), "/tmp/photo_007.jpg");
    EXPECT_EQ(formatText("100%% of %@", {"x"}), "100% of x");
    EXPECT_EQ(formatText("missing %@", {}), "missing %@");
}

TEST(JavascriptStringContentsTest, HostileTextsStayInertInsideQuotes)
{
    struct Row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"zarvel://open?x=1", "zarvel://open?x=1"},
        {"a'b\"c", "a\\'b\\\"c"},
        {"back\\slash", "back\\\\slash"},
        {"line\nbreak\r", "line\\nbreak\\r"},
        {"</script><script>", "\\u003C/script>\\u003Cscript>"},
        {"sep\u2028par\u2029", "sep\\u2028par\\u2029"},
        {"bell\x07", "bell\\u0007"},
        {"été", "été"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(javascriptStringContents(row.text), row.expected) << row.text;
}

}  // namespace
}  // namespace zarvel
