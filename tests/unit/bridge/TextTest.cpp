/*
 * Checks three text helpers. formatText fills %-placeholders from a list of values in order.
 * javascriptStringContents escapes text so it can sit inside a quoted JavaScript string.
 * JsonReader::readStringList quickly reads arrays made only of JSON strings, declines anything
 * else, and must agree with Value::parse on everything it accepts.
 */
#include <gtest/gtest.h>

#include "bridge/Format.h"
#include "bridge/JsonReader.h"
#include "bridge/JsonText.h"

namespace zarvel {
namespace {

// Values go in as given and are not scanned again, so the "%@" inside "%@ stays" comes out
// literally. A placeholder with no value left stays as written, "%%" becomes one percent sign, and
// the whole "%03d" is replaced by its value.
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

TEST(ReadStringListTest, ReadsListsOfStringsLikeTheFullReader)
{
    const char* lists[] = {
        "[]", " [ ] ", R"(["a"])", R"(["{\"className\":\"x\"}", "b"])", R"(["\u00e9\u20ac\ud83d\ude00"])",
        R"(["tab\tnew\nline\\slash\/"])", "[\"caf\xc3\xa9\"]", "\n[\"a\" ,\t\"b\"]\n",
    };
    JsonReader reader;
    for (const char* text : lists) {
        auto fast = reader.readStringList(text);
        ASSERT_TRUE(fast) << text;
        EXPECT_EQ(Value(*fast), Value::parse(text)) << text;
    }
}

// Each text is rejected: unclosed arrays, a trailing comma, a missing comma, non-string or nested
// elements, text after the array, lone surrogates, unknown or short escapes, a raw newline and the
// invalid byte 0xff.
TEST(ReadStringListTest, AnythingElseIsLeftToTheFullReader)
{
    const char* others[] = {
        "",
        "[",
        "[\"a\"",
        R"(["a",])",
        R"(["a" "b"])",
        "[1]",
        R"(["a",null])",
        "{}",
        R"(["a"] x)",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\x"])",
        "[\"raw\ncontrol\"]",
        R"(["\u12"])",
        "[\"\xff\"]",
        R"(["a",["b"]])",
    };
    JsonReader reader;
    for (const char* text : others)
        EXPECT_FALSE(reader.readStringList(text)) << text;
}

}  // namespace
}  // namespace zarvel
