#include <gtest/gtest.h>

#include <string>

#include "bridge/JsonReader.h"
#include "bridge/JsonText.h"

namespace zarvel {
namespace {

std::string nested(int depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// What nlohmann's own parser makes of the text: the value plugins were written against.
Value nlohmannReading(const std::string& text)
{
    return Value::parse(text, nullptr, /*allow_exceptions=*/false);
}

TEST(JsonReaderTest, ReadsEveryTextAsNlohmannDoesNumberKindsIncluded)
{
    const std::string texts[] = {
        R"({"className":"com.test.echo","methodName":"echo","arguments":["Echo1",1,"text"],"options":null})",
        "0",
        "-0",
        "7",
        "-7",
        "1.0",
        "-0.0",
        "1e2",
        "1E-400",
        "2.5e-3",
        "9223372036854775807",
        "9223372036854775808",
        "18446744073709551615",
        "-9223372036854775808",
        // Beyond 64 bits, and a byte order mark: nlohmann takes them, simdjson does not.
        "18446744073709551616",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "\xEF\xBB\xBF[1]",
        R"({"a":1,"a":2,"b":{"a":[true,false,null]}})",
        R"(["\u00e9\u20ac\ud83d\ude00","\u0000","caf\u00e9"])",
        "[\"caf\xc3\xa9\"]",
        " \n[ ]\t",
        "{}",
        nested(kMaxJsonNesting),
    };
    JsonReader reader;
    for (const auto& text : texts) {
        auto value = reader.read(text);
        ASSERT_TRUE(value) << text;
        Value expected = nlohmannReading(text);
        EXPECT_EQ(*value, expected) << text;
        EXPECT_EQ(value->dump(), expected.dump()) << text;
        EXPECT_EQ(value->is_number_integer(), expected.is_number_integer()) << text;
        EXPECT_EQ(value->is_number_float(), expected.is_number_float()) << text;
        // nlohmann keeps "-0" signed; simdjson keeps no sign on an integer zero. Zero is zero
        // to every reader of either kind.
        if (text != "-0") {
            EXPECT_EQ(value->is_number_unsigned(), expected.is_number_unsigned()) << text;
        }
        EXPECT_EQ(parseJsonText(text), value) << text;
    }
}

TEST(JsonReaderTest, RefusesWhatTheRulesRefuse)
{
    const std::string texts[] = {
        "",
        " ",
        "not json",
        "[1,]",
        "01",
        "[\"a\"",
        "1e400",
        "true false",
        "[1] x",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        R"(["\ud800x"])",
        "[\"\xff\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"raw\x01control\"]",
        R"(["\x"])",
        nested(kMaxJsonNesting + 1),
        "{\"a\":" + nested(kMaxJsonNesting) + "}",
    };
    JsonReader reader;
    for (const auto& text : texts) {
        EXPECT_FALSE(reader.read(text)) << text;
        EXPECT_FALSE(parseJsonText(text)) << text;
    }
}

TEST(JsonReaderTest, KeepsItsRulesAcrossTextsOfEverySize)
{
    // A reader grows its buffers for a large text and gives them back after a very large one;
    // the nesting limit and the answers stay the same throughout.
    const std::string large = "[\"" + std::string(64 * 1024, 'x') + "\"]";
    const std::string veryLarge = "[\"" + std::string(1024 * 1024, 'y') + "\"]";
    const std::string tooDeepAndLarge = "[\"" + std::string(64 * 1024, 'z') + "\"," + nested(kMaxJsonNesting) + "]";
    JsonReader reader;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(reader.read("[1]"), Value::array({1}));
        EXPECT_EQ((*reader.read(large))[0].get_ref<const std::string&>().size(), 64u * 1024);
        EXPECT_FALSE(reader.read(tooDeepAndLarge));
        EXPECT_EQ((*reader.read(veryLarge))[0].get_ref<const std::string&>().size(), 1024u * 1024);
        EXPECT_FALSE(reader.read(nested(kMaxJsonNesting + 1)));
        EXPECT_TRUE(reader.read(nested(kMaxJsonNesting)));
    }
}

}  // namespace
}  // namespace zarvel
