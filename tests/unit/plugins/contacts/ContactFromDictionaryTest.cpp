/*
 * Checks how ZVContact::setFromContactDict writes a contact dictionary in page JSON form into a
 * PersonRecord, both on creation (asUpdate false) and on update of an existing record. The
 * fixture's write helper wraps the record in a fresh ZVContact and passes the recording log and a
 * photo reader. The reader notes every URL it is asked for and hands back the fixture's current
 * photo content. write returns whether the store accepted the write. text and entries read back a
 * single string or the entries of a multi-value property. withPhones gives update tests three
 * phones whose identifiers run 0, 1, 2 in order.
 */
#include <gtest/gtest.h>

#include "unit/plugins/contacts/ContactTestSupport.h"

namespace zarvel::testing {
namespace {

namespace labels = platform::labels;
namespace keys = platform::keys;

class ContactFromDictionaryTest : public ::testing::Test {
protected:
    bool write(const std::shared_ptr<PersonRecord>& person, const char* contact, bool asUpdate)
    {
        // A new writer per call wraps the same shared person, so every change lands on the record
        // the test then inspects.
        ZVContact writer(person);
        return writer.setFromContactDict(Value::parse(contact), asUpdate, readPhoto, log);
    }

    static const std::string* text(const std::shared_ptr<PersonRecord>& person, PersonProperty property)
    {
        return person->stringValue(property);
    }

    static std::vector<platform::MultiValueEntry> entries(const std::shared_ptr<PersonRecord>& person,
                                                          PersonProperty property)
    {
        const MultiValue* values = person->multiValue(property);
        // A property never set reads as an empty list, so callers can check size or emptiness
        // without a null test.
        return values ? values->entries() : std::vector<platform::MultiValueEntry>{};
    }

    platform::sim::RecordingLog log;
    std::vector<std::string> photoURLs;
    // Holds image data plus an error text; tests reassign it to simulate a failed read (no data, a
    // message) or an oversized image.
    PhotoContent photo{std::string("JPEG"), {}};
    // The lambda captures this, so it returns whatever photo holds at call time, not at
    // construction.
    ZVContact::PhotoReader readPhoto = [this](const std::string& url) {
        photoURLs.push_back(url);
        return photo;
    };
};

std::shared_ptr<PersonRecord> withPhones()
{
    return PersonBuilder(1)
        .text(PersonProperty::Nickname, "Nick")
        .strings(PersonProperty::Phone, {{"111", labels::kHome}, {"222", labels::kWork}, {"333", labels::kMobile}})
        .build();
}

TEST_F(ContactFromDictionaryTest, SingleValuesFollowTheCreateAndUpdateRules)
{
    auto created = std::make_shared<PersonRecord>();
    // On creation an empty string is stored as empty, null leaves the property unset, and
    // givenName lands in FirstName.
    EXPECT_TRUE(write(created, R"({"nickname": "", "note": null, "name": {"givenName": "Al", "formatted": "X"}})", false));
    EXPECT_EQ(*text(created, PersonProperty::Nickname), "");
    EXPECT_EQ(*text(created, PersonProperty::FirstName), "Al");
    EXPECT_EQ(text(created, PersonProperty::Note), nullptr);

    auto updated = withPhones();
    // On update an empty string removes the nickname instead of storing it, and an omitted
    // phoneNumbers key leaves all three phones alone.
    EXPECT_TRUE(write(updated, R"({"nickname": "", "note": "n"})", true));
    EXPECT_EQ(text(updated, PersonProperty::Nickname), nullptr);
    EXPECT_EQ(*text(updated, PersonProperty::Note), "n");
    EXPECT_EQ(entries(updated, PersonProperty::Phone).size(), 3u);
}

TEST_F(ContactFromDictionaryTest, DisplayNameBecomesTheNicknameOnlyWithoutNameAndNickname)
{
    auto bare = std::make_shared<PersonRecord>();
    write(bare, R"({"nickname": null, "name": null, "displayName": "Shown"})", false);
    EXPECT_EQ(*text(bare, PersonProperty::Nickname), "Shown");
    auto named = std::make_shared<PersonRecord>();
    write(named, R"({"nickname": null, "name": {}, "displayName": "Shown"})", false);
    // An empty name object still counts as a name, so displayName is not copied into the nickname.
    EXPECT_EQ(text(named, PersonProperty::Nickname), nullptr);
}

TEST_F(ContactFromDictionaryTest, UpdatesOfPhoneListsNameEntriesByIdentifier)
{
    struct Case {
        const char* phones;
        std::vector<std::pair<std::string, std::optional<std::string>>> expected;
    } cases[] = {
        {"[]", {}},
        {"null", {{"111", labels::kHome}, {"222", labels::kWork}, {"333", labels::kMobile}}},
        {R"([{"id": 1, "value": ""}])", {{"111", labels::kHome}, {"333", labels::kMobile}}},
        {R"([{"id": 1, "value": "999"}])", {{"111", labels::kHome}, {"999", std::nullopt}, {"333", labels::kMobile}}},
        {R"([{"id": 0, "value": "111", "type": "WORK"}])",
         {{"111", labels::kWork}, {"222", labels::kWork}, {"333", labels::kMobile}}},
        {R"([{"id": -1, "value": "111", "type": "home"}, {"value": "444"}, {"id": 7, "value": "5"}, {"id": 2}])",
         {{"111", labels::kHome}, {"222", labels::kWork}, {"333", labels::kMobile}, {"111", labels::kHome},
          {"444", std::nullopt}, {"5", std::nullopt}}},
    };
    for (const auto& c : cases) {
        auto person = withPhones();
        std::string contact = std::string(R"({"phoneNumbers": )") + c.phones + "}";
        EXPECT_TRUE(write(person, contact.c_str(), true)) << c.phones;
        std::vector<std::pair<std::string, std::optional<std::string>>> got;
        for (const auto& entry : entries(person, PersonProperty::Phone))
            got.emplace_back(std::get<std::string>(entry.value), entry.label);
        EXPECT_EQ(got, c.expected) << c.phones;
    }
}

TEST_F(ContactFromDictionaryTest, NewPhoneEntriesWithoutTypeHaveNoLabelAndTakeFreshIdentifiers)
{
    auto person = withPhones();
    // Id 0 with an empty value deletes "111" and "444" is appended, leaving "222", "333", "444".
    write(person, R"({"phoneNumbers": [{"id": 0, "value": ""}, {"value": "444"}]})", true);
    auto stored = entries(person, PersonProperty::Phone);
    ASSERT_EQ(stored.size(), 3u);
    // The new entry takes identifier 3 rather than reusing the deleted 0, and gets no label
    // because no type was given.
    EXPECT_EQ(stored[2].identifier, 3);
    EXPECT_EQ(stored[2].label, std::nullopt);
}

TEST_F(ContactFromDictionaryTest, AddressUpdatesKeepOmittedPartsAndDropNulledOnes)
{
    auto person = PersonBuilder(1)
                      .dictionaries(PersonProperty::Address,
                                    {{{{keys::kCity, "Oslo"}, {keys::kCountry, "NO"}, {keys::kStreet, "Main"}},
                                      labels::kHome}})
                      .build();
    // Nulling locality removes the city, streetAddress replaces the street, an empty postalCode
    // adds nothing, and the untouched country stays; without a type the home label stays too.
    write(person, R"({"addresses": [{"id": 0, "locality": null, "streetAddress": "Side", "postalCode": ""}]})", true);
    auto stored = entries(person, PersonProperty::Address);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(std::get<EntryDictionary>(stored[0].value),
              (EntryDictionary{{keys::kCountry, "NO"}, {keys::kStreet, "Side"}}));
    EXPECT_EQ(stored[0].label, labels::kHome);

    // With a new type the entry survives, relabelled as work, even though its street and country
    // are nulled.
    write(person, R"({"addresses": [{"id": 0, "type": "work", "streetAddress": null, "country": null}]})", true);
    stored = entries(person, PersonProperty::Address);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].label, labels::kWork);
    // The same nulls without a type leave no address entry at all.
    write(person, R"({"addresses": [{"id": 0, "streetAddress": null, "country": null}]})", true);
    EXPECT_TRUE(entries(person, PersonProperty::Address).empty());
}

TEST_F(ContactFromDictionaryTest, NewAddressesAndMessagesTakeTheirLabelsAndServices)
{
    auto person = std::make_shared<PersonRecord>();
    // Type "home" maps to kHome and a null type gives no label, while an entry holding only pref
    // has no address parts and is not stored. An IM value becomes the username: "skype" leaves an
    // empty service with label kOther, and "AIM" maps to kServiceAIM.
    write(person, R"({"addresses": [{"locality": "Rome", "type": "home"}, {"country": "IT", "type": null}, {"pref": true}],
                      "ims": [{"value": "me", "type": "skype"}, {"value": "you", "type": "AIM"}]})",
          false);
    auto addresses = entries(person, PersonProperty::Address);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0].label, labels::kHome);
    EXPECT_EQ(addresses[1].label, std::nullopt);
    auto ims = entries(person, PersonProperty::InstantMessage);
    ASSERT_EQ(ims.size(), 2u);
    EXPECT_EQ(std::get<EntryDictionary>(ims[0].value), (EntryDictionary{{keys::kUsername, "me"}, {keys::kService, ""}}));
    EXPECT_EQ(ims[0].label, labels::kOther);
    EXPECT_EQ(std::get<EntryDictionary>(ims[1].value).at(keys::kService), labels::kServiceAIM);

    auto known = PersonBuilder(1).dictionaries(PersonProperty::Address, {{{{keys::kCity, "A"}}, labels::kHome}}).build();
    // On update a new untyped address gets the kOther label, and the log records the type it used,
    // unlike creation, where it stays unlabelled.
    write(known, R"({"addresses": [{"locality": "B"}]})", true);
    EXPECT_EQ(entries(known, PersonProperty::Address).at(1).label, labels::kOther);
    EXPECT_TRUE(log.contains("typeValue: [other]"));
}

TEST_F(ContactFromDictionaryTest, OrganizationBirthdayAndNote)
{
    auto person = PersonBuilder(1).birthday(5).build();
    // Only the first organization is used: its name and title fill Organization and JobTitle.
    // Birthday 0 is stored as a date at zero seconds since 1970.
    write(person, R"({"organizations": [{"name": "Acme", "title": "Boss"}, {"name": "Other"}], "birthday": 0,
                      "note": "x"})",
          true);
    EXPECT_EQ(*text(person, PersonProperty::Organization), "Acme");
    EXPECT_EQ(*text(person, PersonProperty::JobTitle), "Boss");
    EXPECT_EQ(std::get<platform::Date>(*person->copyValue(PersonProperty::Birthday)).secondsSince1970, 0);
    // An empty organizations list keeps the old organization, while an empty birthday string
    // removes the birthday.
    write(person, R"({"organizations": [], "birthday": ""})", true);
    EXPECT_EQ(*text(person, PersonProperty::Organization), "Acme");
    EXPECT_EQ(person->copyValue(PersonProperty::Birthday), nullptr);
    // Text that is not a date is logged as an error; only the log is checked, not the return
    // value.
    write(person, R"({"birthday": "next week"})", true);
    EXPECT_TRUE(log.contains("error setting 10 property"));
}

TEST_F(ContactFromDictionaryTest, PhotoStepReadsSetsRemovesAndFailsOnlyWhenTheStoreRefuses)
{
    auto person = PersonBuilder(1).image("OLD").build();
    // Only the first photo's URL is read; "b" is never passed to the reader.
    EXPECT_TRUE(write(person, R"({"photos": [{"value": "file:///a.jpg"}, {"value": "b"}]})", true));
    EXPECT_EQ(photoURLs, std::vector<std::string>{"file:///a.jpg"});
    EXPECT_EQ(person->imageData(), "JPEG");
    // A non-string photo value leaves the existing image in place, and an empty list then removes
    // it.
    EXPECT_TRUE(write(person, R"({"photos": [{"value": 5}]})", true));
    EXPECT_EQ(person->imageData(), "JPEG");
    EXPECT_TRUE(write(person, R"({"photos": []})", true));
    EXPECT_FALSE(person->hasImageData());

    auto created = std::make_shared<PersonRecord>();
    photo = {std::nullopt, "no such file"};
    // A failed read still returns true and only logs the reader's message.
    EXPECT_TRUE(write(created, R"({"photos": [{"value": "file:///gone.jpg"}]})", false));
    EXPECT_TRUE(log.contains("error setting contact image: no such file"));
    photo = {std::string(PersonRecord::kLargestImage + 1, 'x'), {}};
    // An image one byte over kLargestImage is refused by the store, which makes the whole write
    // return false.
    EXPECT_FALSE(write(created, R"({"photos": [{"value": "file:///huge.jpg"}]})", false));
    // A JSON array instead of an object also makes the write fail.
    EXPECT_FALSE(write(created, "[1]", false));
}

}  // namespace
}  // namespace zarvel::testing
