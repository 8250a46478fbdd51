#include <gtest/gtest.h>

#include "unit/plugins/contacts/ContactTestSupport.h"

namespace zarvel::testing {
namespace {

namespace labels = platform::labels;

std::shared_ptr<PersonRecord> samplePerson()
{
    return PersonBuilder(42)
        .text(PersonProperty::FirstName, "José")
        .text(PersonProperty::LastName, "Müller")
        .text(PersonProperty::Nickname, "Pepe")
        .text(PersonProperty::JobTitle, "Engineer")
        .text(PersonProperty::Note, "met at the fair")
        .strings(PersonProperty::Phone, {{"555", labels::kHome}, {"1234", labels::kWorkFax}})
        .strings(PersonProperty::Email, {{"jose@example.org", labels::kWork}})
        .dictionaries(PersonProperty::Address,
                      {{{{platform::keys::kCity, "Zürich"}, {platform::keys::kCountry, "CH"}}, labels::kHome}})
        .dictionaries(PersonProperty::InstantMessage,
                      {{{{platform::keys::kUsername, "pepe99"}, {platform::keys::kService, labels::kServiceAIM}},
                        labels::kOther}})
        .birthday(0)
        .build();
}

TEST(ContactSearchTest, FilterMatchesOnlyWithinTheSelectedFields)
{
    struct Case {
        const char* filter;
        const char* fields;
        bool found;
    } cases[] = {
        {R"("muller")", R"(["name"])", true},
        {R"("MÜLL")", R"(["name.familyName"])", true},
        {R"("mueller")", R"(["name"])", false},
        {R"("muller")", R"(["nickname"])", false},
        {R"("jose")", R"(["name.formatted"])", false},
        {R"("josé")", R"(["name.formatted"])", true},
        {R"("jose")", R"(["name.givenName"])", true},
        {R"("pep")", R"(["nickname"])", true},
        {R"("home")", R"(["phoneNumbers"])", true},
        {R"("fax")", R"(["phoneNumbers"])", false},
        {R"("555 12")", R"(["phoneNumbers"])", true},
        {R"("work")", R"(["phoneNumbers.type"])", false},
        {R"("example")", R"(["emails"])", true},
        {R"("zurich")", R"(["addresses"])", true},
        {R"("home")", R"(["addresses"])", false},
        {R"("aim")", R"(["ims"])", true},
        {R"("PEPE9")", R"(["ims.value"])", true},
        {R"("engin")", R"(["organizations"])", true},
        {R"("fair")", R"(["note"])", true},
        {R"("1970")", R"(["birthday"])", true},
        {R"("fair")", R"(["*"])", true},
        {R"("Pepe")", R"(["displayName", "photos", "categories"])", false},
        {R"("")", R"(["*"])", false},
        {R"("xyz")", R"(["*"])", false},
    };
    for (const auto& c : cases) {
        ZVContact contact(samplePerson());
        EXPECT_EQ(contact.foundValue(Value::parse(c.filter), selectionOf(c.fields)), c.found)
            << c.filter << " in " << c.fields;
    }
}

TEST(ContactSearchTest, AnIntegerFilterFindsTheRecordIdWhateverTheSelection)
{
    struct Case {
        const char* filter;
        int32_t recordId;
        bool found;
    } cases[] = {
        {R"("42")", 42, true}, {R"("  +42abc")", 42, true}, {R"("042")", 42, true}, {R"("43")", 42, false},
        {R"("0")", 0, false},  {R"("-3")", -3, true},       {R"("x42")", 42, false},
    };
    for (const auto& c : cases) {
        ZVContact contact(PersonBuilder(c.recordId).build());
        EXPECT_EQ(contact.foundValue(Value::parse(c.filter), std::nullopt), c.found) << c.filter;
    }
}

TEST(ContactSearchTest, FoldingIgnoresCaseAndDiacriticsButNotTransliteration)
{
    EXPECT_TRUE(containsFolded("José Ñúñez", "jose nunez"));
    EXPECT_TRUE(containsFolded("STRASSE", "strasse"));
    EXPECT_FALSE(containsFolded("Müller", "mueller"));
    EXPECT_TRUE(containsIgnoringCase("JOSÉ", "josé"));
    EXPECT_FALSE(containsIgnoringCase("José", "jose"));
}

}  // namespace
}  // namespace zarvel::testing
