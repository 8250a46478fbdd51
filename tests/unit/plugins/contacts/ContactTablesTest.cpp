/*
 * Checks the static contact tables that translate between contact-API type strings and
 * address-book labels and keys, and how field lists parsed from JSON become a FieldSelection. Each
 * table test feeds a case list through one ZVContact lookup and compares it with the expected
 * result, streaming the input so a failing row can be told apart. The selection tests go through
 * selectionOf, which calls calcReturnFields with a throwaway log, except the last test, which
 * keeps its own log to read the warning back.
 */
#include <gtest/gtest.h>

#include "unit/plugins/contacts/ContactTestSupport.h"

namespace zarvel::testing {
namespace {

namespace labels = platform::labels;

// Type matching ignores case, so "HoMe" still gives kHome. Any other string, the empty one
// included, falls to kOther. Only a value that is not a string (number, null, bool) yields no
// label at all.
TEST(ContactTablesTest, TypesConvertToLabelsIgnoringCaseWithOtherForUnknownTexts)
{
    struct Case {
        const char* type;
        std::optional<std::string> label;
    } cases[] = {
        {R"("home")", labels::kHome},
        {R"("HoMe")", labels::kHome},
        {R"("WORK")", labels::kWork},
        {R"("mobile")", labels::kMobile},
        {R"("pager")", labels::kPager},
        {R"("Profile")", labels::kHomePage},
        {R"("yahoo")", labels::kServiceYahoo},
        {R"("fax")", labels::kOther},
        {R"("")", labels::kOther},
        {R"("skype")", labels::kOther},
        {"12", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
    };
    // Value::parse takes JSON text, which is why string types carry their own quotes in the raw
    // literals.
    for (const auto& c : cases)
        EXPECT_EQ(ZVContact::convertContactTypeToPropertyLabel(Value::parse(c.type)), c.label) << c.type;
}

// Both fax labels read as "fax". Any label without a type of its own reads as "other", including
// service labels such as kServiceJabber and text that merely looks like a label, such as "[HOME]".
// Only a missing label gives no type.
TEST(ContactTablesTest, LabelsReadAsTypesWithOtherForCustomLabels)
{
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> type;
    } cases[] = {
        {labels::kMobile, "mobile"},        {labels::kHomeFax, "fax"},   {labels::kWorkFax, "fax"},
        {labels::kHome, "home"},            {labels::kOther, "other"},   {labels::kServiceJabber, "other"},
        {labels::kHomePage, "profile"},     {labels::kServiceICQ, "icq"}, {std::string("My label"), "other"},
        {std::string("[HOME]"), "other"},   {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVContact::convertPropertyLabelToContactType(c.label), c.type) << c.label.value_or("(none)");
}

// The search check is also case-insensitive, but "profile" and "fax" are refused even though the
// label conversion above produces them.
TEST(ContactTablesTest, OnlyTheNineSearchTypesAreValid)
{
    for (const char* valid : {R"("work")", R"("HOME")", R"("Other")", R"("mobile")", R"("pager")", R"("aim")",
                              R"("icq")", R"("msn")", R"("yahoo")"})
        EXPECT_TRUE(ZVContact::isValidW3ContactType(Value::parse(valid))) << valid;
    for (const char* invalid : {R"("profile")", R"("fax")", R"("")", "null", "1"})
        EXPECT_FALSE(ZVContact::isValidW3ContactType(Value::parse(invalid))) << invalid;
    // needsConversion matches the field name exactly, so "Type" does not count.
    EXPECT_TRUE(ZVContact::needsConversion("type"));
    EXPECT_FALSE(ZVContact::needsConversion("Type"));
}

// w3cToAB has three outcomes: an entry holding a key, an entry of kind Null, or no entry.
// isW3CtoNull still reports true for a name that has no entry at all, such as "displayName".
TEST(ContactTablesTest, LookupsTellPropertyKeyNullMarkerAndNoEntryApart)
{
    auto value = ZVContact::w3cToAB("value");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind, W3CMapping::Kind::Key);
    EXPECT_EQ(value->key, platform::keys::kUsername);
    for (const char* marked : {"pref", "id"}) {
        ASSERT_TRUE(ZVContact::w3cToAB(marked)) << marked;
        EXPECT_EQ(ZVContact::w3cToAB(marked)->kind, W3CMapping::Kind::Null) << marked;
    }
    auto name = ZVContact::w3cToAB("name");
    ASSERT_TRUE(name && name->isProperty());
    EXPECT_EQ(name->property, PersonProperty::Organization);
    EXPECT_FALSE(ZVContact::w3cToAB("displayName"));
    EXPECT_TRUE(ZVContact::isW3CtoNull("displayName"));
    // The reverse table runs from address-book keys to contact field names, here kZIP to
    // "postalCode".
    EXPECT_EQ(ZVContact::defaultABtoW3C().at(std::string(platform::keys::kZIP)), "postalCode");
}

// releaseDefaults drops the cached tables, and the next call must rebuild them equal to the copies
// taken before.
TEST(ContactTablesTest, ReleasedTablesAreBuiltAgainWithTheSameContent)
{
    FieldSelection before = ZVContact::defaultFields();
    auto objects = ZVContact::defaultObjectAndProperties();
    ZVContact::releaseDefaults();
    EXPECT_EQ(ZVContact::defaultFields(), before);
    EXPECT_EQ(ZVContact::defaultObjectAndProperties(), objects);
    // defaultFields leaves out displayName, and nickname has no sub-field list.
    EXPECT_FALSE(before.count("displayName"));
    EXPECT_FALSE(before.at("nickname").has_value());
}

TEST(ContactSelectionTest, FieldListsBecomeSelections)
{
    const std::vector<std::string> fullName{"givenName",       "familyName",      "middleName",
                                            "honorificPrefix", "honorificSuffix", "formatted"};
    EXPECT_EQ(selectionOf(R"(["*"])"), ZVContact::defaultFields());
    // A named field next to "*" leaves only that field, with its full sub-field list, not the
    // defaults plus the field.
    EXPECT_EQ(selectionOf(R"(["*", "name"])"), (FieldSelection{{"name", fullName}}));
    auto nameThenGiven = fullName;
    nameThenGiven.push_back("givenName");
    // Order matters: "name" first gives the full list, and the later "name.givenName" is appended,
    // so givenName appears twice. The reverse order ends with the full list only.
    EXPECT_EQ(selectionOf(R"(["name", "name.givenName"])"), (FieldSelection{{"name", nameThenGiven}}));
    EXPECT_EQ(selectionOf(R"(["name.givenName", "name"])"), (FieldSelection{{"name", fullName}}));
    // Entries that are not strings are dropped, and so is "photo", which is not a known field.
    EXPECT_EQ(selectionOf(R"(["displayName", "id", "categories", "photo", 42, null, {"a": 1}])"),
              (FieldSelection{{"displayName", std::nullopt}, {"id", std::nullopt}, {"categories", std::nullopt}}));
    // Only the part before the first dot is looked at as a sub-field, so "extra.more" is not one
    // and the field falls back to no sub-field list.
    EXPECT_EQ(selectionOf(R"(["nickname.extra.more"])"), (FieldSelection{{"nickname", std::nullopt}}));
    // An empty list, null, or a list with nothing usable gives no selection at all rather than an
    // empty one.
    EXPECT_EQ(selectionOf("[]"), std::nullopt);
    EXPECT_EQ(selectionOf("null"), std::nullopt);
    EXPECT_EQ(selectionOf(R"(["photo"])"), std::nullopt);
}

TEST(ContactSelectionTest, SubFieldsMustBeKnownNamesElseTheyAreLoggedAndDropped)
{
    platform::sim::RecordingLog log;
    // Any name of the tables passes as a sub-field, even one that is no sub-field there.
    auto selection = ZVContact::calcReturnFields(Value::parse(R"(["name.nickname", "addresses.type"])"), log);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->at("name"), std::vector<std::string>{"nickname"});
    EXPECT_EQ(selection->at("addresses"), std::vector<std::string>{"type"});
    EXPECT_TRUE(log.lines.empty());
    // An unknown sub-field discards the whole selection and writes one warning naming the full
    // dotted entry.
    EXPECT_EQ(ZVContact::calcReturnFields(Value::parse(R"(["name.shoeSize"])"), log), std::nullopt);
    EXPECT_TRUE(log.contains("Contacts.find -- request for invalid property ignored: name.shoeSize"));
}

}  // namespace
}  // namespace zarvel::testing
