/*
 * Exercises ZVContact's search. foundValue decides whether one person matches a filter within a
 * field selection. peopleWhoMayMatch reduces the same filter and selection to a PeopleHint that an
 * address book can use to narrow its candidates before foundValue runs. containsFolded and
 * containsIgnoringCase compare texts. samplePerson supplies one record with id 42 and a value in
 * each searched field. The fourth test ties the two halves together: over many filters and
 * selections, every person foundValue finds must be admitted by the hint.
 */
#include <gtest/gtest.h>

#include "unit/plugins/contacts/ContactTestSupport.h"

namespace zarvel::testing {
namespace {

namespace labels = platform::labels;

std::shared_ptr<PersonRecord> samplePerson()
{
    // Accented names, a fax-labelled phone, dictionary-valued address and IM entries, and birthday
    // 0, a date in 1970, give each filter case below something to hit or miss.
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

TEST(ContactSearchTest, NarrowingNamesThePeopleTheFilterCanFind)
{
    struct Case {
        const char* filter;
        const char* fields;
        bool everyone;
        std::optional<int32_t> recordId;
        std::optional<std::string> word;
        // everyone means no narrowing. Otherwise recordId, word and withBirthday are alternatives,
        // and any one of them admits a person, as the admits lambda below applies them.
        bool withBirthday = false;
    } cases[] = {
        // Only the id can match where no searched field is selected.
        {R"("42")", R"(["displayName"])", false, 42, std::nullopt},
        {R"("Pepe")", R"(["displayName", "photos"])", false, std::nullopt, std::nullopt},
        {R"("7 dwarfs")", "null", false, 7, std::nullopt},
        // Otherwise the longest word, which lies within one value whatever the match.
        {R"("555 1234")", R"(["phoneNumbers"])", false, 555, "1234"},
        {R"("muller")", R"(["name"])", false, std::nullopt, "muller"},
        {R"("@example.org")", R"(["*"])", false, std::nullopt, "@example.org", true},
        {R"("@exAmple.org")", R"(["emails"])", false, std::nullopt, "@exAmple.org"},
        // A date is searched as text: everyone with a birthday may match.
        {R"("1970")", R"(["birthday"])", false, 1970, "1970", true},
        // Type words, and words a case folding could meet in other letters, read everyone.
        {R"("home")", R"(["phoneNumbers"])", true, std::nullopt, std::nullopt},
        {R"("weiss")", R"(["name"])", true, std::nullopt, std::nullopt},
        {R"("office")", R"(["name"])", true, std::nullopt, std::nullopt},
        {R"("müller")", R"(["name"])", true, std::nullopt, std::nullopt},
        {R"("")", R"(["name"])", true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // When everyone is set, the other hint fields are not checked.
        auto hint = ZVContact::peopleWhoMayMatch(Value::parse(c.filter), selectionOf(c.fields));
        EXPECT_EQ(hint.everyone, c.everyone) << c.filter << " in " << c.fields;
        if (hint.everyone)
            continue;
        EXPECT_EQ(hint.recordId, c.recordId) << c.filter << " in " << c.fields;
        EXPECT_EQ(hint.word, c.word) << c.filter << " in " << c.fields;
        EXPECT_EQ(hint.withBirthday, c.withBirthday) << c.filter << " in " << c.fields;
    }
}

TEST(ContactSearchTest, NarrowingNeverLeavesOutAPersonTheFilterFinds)
{
    // A book that narrows as Evolution does: any text of the person, case and accents aside.
    auto admits = [](const PersonRecord& person, const platform::PeopleHint& hint) {
        if (hint.everyone || (hint.recordId && *hint.recordId == person.recordId()))
            return true;
        if (hint.withBirthday && person.copyValue(PersonProperty::Birthday))
            return true;
        if (!hint.word)
            return false;
        for (const auto& [property, value] : person.values()) {
            if (const auto* text = std::get_if<std::string>(&value); text && containsFolded(*text, *hint.word))
                return true;
            if (const auto* entries = std::get_if<MultiValue>(&value)) {
                for (const auto& entry : entries->entries()) {
                    if (const auto* text = std::get_if<std::string>(&entry.value);
                        text && containsFolded(*text, *hint.word))
                        return true;
                    if (const auto* dictionary = std::get_if<EntryDictionary>(&entry.value)) {
                        for (const auto& [key, text] : *dictionary)
                            if (containsFolded(text, *hint.word))
                                return true;
                    }
                }
            }
        }
        return false;
    };
    // Only filter and selection pairs that foundValue actually finds are checked, because the hint
    // may admit more people than match but must never admit fewer.
    const char* filters[] = {"muller", "MÜLL",  "jose",  "josé", "pep",  "555 12", "5 123", "example", "zurich",
                             "aim",    "PEPE9", "engin", "fair", "1970", "42",     "home",  "work",    "José Müller"};
    const char* fieldLists[] = {R"(["*"])",
                                R"(["name"])",
                                R"(["name.formatted"])",
                                R"(["phoneNumbers"])",
                                R"(["ims", "emails"])",
                                R"(["displayName"])",
                                R"(["birthday", "note"])"};
    for (const char* filter : filters) {
        for (const char* fields : fieldLists) {
            auto person = samplePerson();
            // The term is built straight from the text as a string value instead of through
            // Value::parse.
            Value term(filter);
            ZVContact contact(person);
            if (contact.foundValue(term, selectionOf(fields))) {
                EXPECT_TRUE(admits(*person, ZVContact::peopleWhoMayMatch(term, selectionOf(fields))))
                    << filter << " in " << fields;
            }
        }
    }
}

TEST(ContactSearchTest, FoldingIgnoresCaseAndDiacriticsButNotTransliteration)
{
    // containsFolded drops case and diacritics, so Ñ matches n, but it does not rewrite ü as ue.
    // containsIgnoringCase keeps diacritics, so "jose" misses "José".
    EXPECT_TRUE(containsFolded("José Ñúñez", "jose nunez"));
    EXPECT_TRUE(containsFolded("STRASSE", "strasse"));
    EXPECT_FALSE(containsFolded("Müller", "mueller"));
    EXPECT_TRUE(containsIgnoringCase("JOSÉ", "josé"));
    EXPECT_FALSE(containsIgnoringCase("José", "jose"));
}

}  // namespace
}  // namespace zarvel::testing
