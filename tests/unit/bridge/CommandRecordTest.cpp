/*
 * Tests the command record decoded from bridge text, the list helpers that use a value as a queue,
 * and the dictionary helpers that read typed options. `commandFromText` decodes an object with
 * className, methodName, arguments and options. `commandFromPostedText` decodes the positional
 * list form, and its result must match the object form member for member. Text that fails to
 * decode gives empty names and absent values, and an absent value is kept apart from a JSON null.
 * `pop` and `dequeue` change the list they are given in place, while `dictionaryWithLowercaseKeys`
 * builds a new dictionary.
 */
#include <gtest/gtest.h>

#include "bridge/DictionaryExtension.h"
#include "bridge/InvokedUrlCommand.h"
#include "bridge/QueueAdditions.h"

namespace zarvel {
namespace {

// An `options` member holding JSON null decodes to a null value. A missing `options` member
// decodes to an absent value, which `isAbsent` reports and `is_null` does not.
TEST(CommandRecordTest, DecodesTheFourMembersAndKeepsNullOptionsApartFromMissingOnes)
{
    auto command = InvokedUrlCommand::commandFromText(
        R"({"className":"com.zarvel.file","methodName":"requestFileSystem","arguments":["C1",0,0],"options":null})");
    EXPECT_EQ(command.className(), "com.zarvel.file");
    EXPECT_EQ(command.methodName(), "requestFileSystem");
    ASSERT_EQ(command.arguments().size(), 3u);
    EXPECT_TRUE(command.options().is_null());

    // `arguments()` gives access to the stored list, so `pop` removes the callback id "C1" from
    // the record itself and leaves [0,0] behind.
    auto callbackId = pop(command.arguments());
    EXPECT_EQ(*callbackId, "C1");
    EXPECT_EQ(command.arguments(), Value::parse("[0,0]"));

    auto withoutOptions = InvokedUrlCommand::commandFromText(R"({"className":"a","methodName":"b","arguments":[]})");
    EXPECT_TRUE(isAbsent(withoutOptions.options()));
    EXPECT_FALSE(withoutOptions.options().is_null());
}

TEST(CommandRecordTest, TextThatDoesNotDecodeGivesAnEmptyRecord)
{
    // Each text fails in a different way: empty text, not JSON, a list or a string at the top
    // level, an unterminated object, and an invalid UTF-8 byte inside a string. The unterminated
    // object still names className "a", and the record must stay empty rather than keep that
    // partial member.
    for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"className\":\"a\"", "{\"a\":\"\xff\"}"}) {
        auto command = InvokedUrlCommand::commandFromText(text);
        EXPECT_TRUE(command.className().empty()) << text;
        EXPECT_TRUE(command.methodName().empty()) << text;
        EXPECT_TRUE(isAbsent(command.arguments())) << text;
        EXPECT_TRUE(isAbsent(command.options())) << text;
    }
}

// A className of 7 is not text, so `className()` reads as empty. The non-list arguments and the
// list options are still stored unchanged, and `pop` on a non-list yields nothing.
TEST(CommandRecordTest, MembersOfUnexpectedTypesAreKeptAsTheyCame)
{
    auto command = InvokedUrlCommand::commandFromText(
        R"({"className":7,"methodName":"m","arguments":"text","options":[1]})");
    EXPECT_TRUE(command.className().empty());
    EXPECT_EQ(command.arguments(), "text");
    EXPECT_EQ(command.options(), Value::parse("[1]"));
    EXPECT_FALSE(pop(command.arguments()));
}

// List items 0 to 3 map to className, methodName, arguments and options in that order. A short
// list leaves the later members absent, an object that is posted decodes as an object, and
// undecodable text gives the empty record in both forms.
TEST(CommandRecordTest, APostedListReadsAsTheObjectWithTheSameMembers)
{
    struct Case {
        const char* posted;
        const char* object;  // the same command as an object
    };
    const Case cases[] = {
        {R"(["com.zarvel.file","requestFileSystem",["C1",0,0],null])",
         R"({"className":"com.zarvel.file","methodName":"requestFileSystem","arguments":["C1",0,0],"options":null})"},
        {R"(["a","b",[],{"k":1}])", R"({"className":"a","methodName":"b","arguments":[],"options":{"k":1}})"},
        {R"(["a","b",[]])", R"({"className":"a","methodName":"b","arguments":[]})"},
        {R"([7,"m","text",[1]])", R"({"className":7,"methodName":"m","arguments":"text","options":[1]})"},
        {R"([])", R"({})"},
        {R"({"className":"a","methodName":"b","arguments":["C"],"options":null})",
         R"({"className":"a","methodName":"b","arguments":["C"],"options":null})"},
        {"not json", "not json"},
    };
    // A single reader is reused for every case, so no state it keeps between reads may change a
    // later answer.
    JsonReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posted);
        auto posted = InvokedUrlCommand::commandFromPostedText(c.posted, reader);
        auto object = InvokedUrlCommand::commandFromText(c.object);
        EXPECT_EQ(posted.className(), object.className());
        EXPECT_EQ(posted.methodName(), object.methodName());
        // An absent value equals nothing, not even another absent one.
        auto same = [](const Value& a, const Value& b) { return isAbsent(a) ? isAbsent(b) : a == b; };
        EXPECT_TRUE(same(posted.arguments(), object.arguments()));
        EXPECT_TRUE(same(posted.options(), object.options()));
    }
}

// 100000 nested brackets inside arguments exceed the nesting limit, so the whole record is refused
// and className stays empty. Brackets inside a string literal do not count as nesting, so
// `quotedBrackets` decodes and keeps className "a".
TEST(CommandRecordTest, DeeplyNestedCommandsAreRefused)
{
    std::string deep = R"({"className":"a","methodName":"b","arguments":[)" + std::string(100000, '[') +
                       std::string(100000, ']') + "]}";
    EXPECT_TRUE(InvokedUrlCommand::commandFromText(deep).className().empty());
    std::string quotedBrackets = R"({"className":"a","methodName":"b","arguments":[")" + std::string(1000, '[') + "\"]}";
    EXPECT_EQ(InvokedUrlCommand::commandFromText(quotedBrackets).className(), "a");
}

// `queueHead` reads the front without removing it, so the size stays 2. `dequeue` and `pop` both
// take from the front, and `enqueue` appends at the back. After "a" is taken and "c" is added, the
// list reads b, c, and once it is empty both `pop` and `queueHead` give nothing.
TEST(QueueAdditionsTest, TakesFromTheFront)
{
    Value list = Value::parse(R"(["a","b"])");
    EXPECT_EQ(*queueHead(list), "a");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(*dequeue(list), "a");
    enqueue(list, "c");
    EXPECT_EQ(*pop(list), "b");
    EXPECT_EQ(*pop(list), "c");
    EXPECT_FALSE(pop(list));
    EXPECT_FALSE(queueHead(list));
    EXPECT_TRUE(list.empty());
}

// One row of the parameterised test: the options text, the default, the range, and the value that
// `integerValueForKey` must return for the key "quality".
struct IntegerCase {
    const char* name;
    const char* options;
    int32_t defaultValue;
    Range range;
    int32_t expected;
};

class IntegerValueForKeyTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerValueForKeyTest, ReadsAndClamps)
{
    const auto& c = GetParam();
    EXPECT_EQ(integerValueForKey(Value::parse(c.options), "quality", c.defaultValue, c.range), c.expected);
}

// Results are clamped into the range: 250 becomes 100 and -1 becomes 0. Text is read from its
// leading digits after spaces and a sign, so "  +42px" gives 42, and text with no digits gives 0.
// true gives 1, and reals are truncated toward zero, so -0.9 gives 0. Null, a list or options that
// are not a dictionary give the default, and the default is clamped as well, so 500 gives 100.
// With the range {0, 2}, 7 gives 2. Values too large for 32 bits saturate to INT32_MAX instead of
// wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerValueForKeyTest,
    ::testing::Values(IntegerCase{"Absent", "{}", 100, {0, 100}, 100},
                      IntegerCase{"AboveMaximum", R"({"quality":101})", 100, {0, 100}, 100},
                      IntegerCase{"FarAboveMaximum", R"({"quality":250})", 100, {0, 100}, 100},
                      IntegerCase{"BelowMinimum", R"({"quality":-1})", 100, {0, 100}, 0},
                      IntegerCase{"TextWithoutDigits", R"({"quality":"abc"})", 100, {0, 100}, 0},
                      IntegerCase{"Text", R"({"quality":"42"})", 100, {0, 100}, 42},
                      IntegerCase{"TextWithSpaceSignAndTail", R"({"quality":"  +42px"})", 100, {0, 100}, 42},
                      IntegerCase{"TrueCountsAsOne", R"({"quality":true})", 100, {0, 100}, 1},
                      IntegerCase{"FalseCountsAsZero", R"({"quality":false})", 100, {0, 100}, 0},
                      IntegerCase{"RealTruncated", R"({"quality":37.9})", 100, {0, 100}, 37},
                      IntegerCase{"NegativeRealTruncatedTowardZero", R"({"quality":-0.9})", 100, {-5, 100}, 0},
                      IntegerCase{"RangeLengthIsTheMaximumItself", R"({"quality":7})", 1, {0, 2}, 2},
                      IntegerCase{"DefaultIsClampedToo", "{}", 500, {0, 100}, 100},
                      IntegerCase{"HugeTextSaturates", R"({"quality":"99999999999999"})", 0, {0, INT32_MAX}, INT32_MAX},
                      IntegerCase{"HugeNumberSaturates", R"({"quality":1e300})", 0, {INT32_MIN, INT32_MAX}, INT32_MAX},
                      IntegerCase{"NullFallsBackToDefault", R"({"quality":null})", 50, {0, 100}, 50},
                      IntegerCase{"ListFallsBackToDefault", R"({"quality":[3]})", 50, {0, 100}, 50},
                      IntegerCase{"OptionsNotADictionary", "null", 50, {0, 100}, 50}),
    [](const auto& info) { return info.param.name; });

// The match ignores case, including the non-ASCII "ÉTÉ" against "été". Only text values can match,
// so bool true and null do not count as "true". An absent key and options that are not a
// dictionary both give false.
TEST(DictionaryExtensionTest, ExistsValueIgnoresCaseAndNeedsText)
{
    Value options = Value::parse(R"({"a":"True","b":"yes","c":true,"d":null,"e":"TRUE","f":"ÉTÉ"})");
    EXPECT_TRUE(existsValue(options, "true", "a"));
    EXPECT_TRUE(existsValue(options, "true", "e"));
    EXPECT_FALSE(existsValue(options, "true", "b"));
    EXPECT_FALSE(existsValue(options, "true", "c"));
    EXPECT_FALSE(existsValue(options, "true", "d"));
    EXPECT_FALSE(existsValue(options, "true", "absent"));
    EXPECT_TRUE(existsValue(options, "été", "f"));
    EXPECT_FALSE(existsValue(Value(), "true", "a"));
}

// A bool counts as a number, as the "flag" row shows. A dictionary is none of the four kinds. An
// absent key answers false to every question, including the null question, which keeps it apart
// from a stored null.
TEST(DictionaryExtensionTest, KindQuestionsTellAbsentFromNull)
{
    Value options = Value::parse(R"({"list":[],"null":null,"text":"t","number":2.5,"flag":true,"dict":{}})");
    struct Row {
        const char* key;
        bool array, null, text, number;
    } rows[] = {{"list", true, false, false, false},   {"null", false, true, false, false},
                {"text", false, false, true, false},   {"number", false, false, false, true},
                {"flag", false, false, false, true},   {"dict", false, false, false, false},
                {"absent", false, false, false, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(valueForKeyIsArray(options, row.key), row.array) << row.key;
        EXPECT_EQ(valueForKeyIsNull(options, row.key), row.null) << row.key;
        EXPECT_EQ(valueForKeyIsString(options, row.key), row.text) << row.key;
        EXPECT_EQ(valueForKeyIsNumber(options, row.key), row.number) << row.key;
    }
}

// `typeValueForKey` returns true even for an absent key and then leaves every flag as it was. A
// null pointer skips that flag, and each flag that is supplied is set to whether the value is of
// that kind.
TEST(DictionaryExtensionTest, TypeValueForKeySetsOnlyTheFlagsGivenAndLeavesThemForAbsentKeys)
{
    Value options = Value::parse(R"({"n":null,"x":1})");
    bool isArray = true, isNull = true, isNumber = true, isString = true;
    EXPECT_TRUE(typeValueForKey(options, "absent", &isArray, &isNull, &isNumber, &isString));
    EXPECT_TRUE(isArray && isNull && isNumber && isString);

    EXPECT_TRUE(typeValueForKey(options, "n", &isArray, &isNull, nullptr, &isString));
    EXPECT_FALSE(isArray);
    EXPECT_TRUE(isNull);
    EXPECT_TRUE(isNumber);  // not supplied, untouched
    EXPECT_FALSE(isString);

    EXPECT_TRUE(typeValueForKey(options, "x", nullptr, &isNull, &isNumber, nullptr));
    EXPECT_FALSE(isNull);
    EXPECT_TRUE(isNumber);
}

// Keys are lowercased beyond ASCII, so "ÜBER" becomes "über", and the values are kept. The
// original map keeps its mixed-case key. Input that is not a dictionary gives an empty object
// rather than an absent value.
TEST(DictionaryExtensionTest, LowercaseKeysKeepValuesAndLeaveTheReceiver)
{
    Value map = Value::parse(R"({"Com.Zarvel.File":"ZVFile","com.zarvel.camera":"ZVCamera","ÜBER":"X"})");
    Value lowered = dictionaryWithLowercaseKeys(map);
    EXPECT_EQ(lowered, Value::parse(R"({"com.zarvel.file":"ZVFile","com.zarvel.camera":"ZVCamera","über":"X"})"));
    EXPECT_TRUE(map.contains("Com.Zarvel.File"));
    EXPECT_EQ(dictionaryWithLowercaseKeys(Value("not a dictionary")), Value::object());
}

}  // namespace
}  // namespace zarvel
