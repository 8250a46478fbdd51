/*
 * Runs ZVContact::toDictionary on built person records and compares the JSON produced with
 * expected text. Each test gets a fresh per-process photo folder, because toDictionary writes
 * image data there as numbered files. convert wraps the record, parses the field list with
 * selectionOf, and passes that folder along.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "unit/plugins/contacts/ContactTestSupport.h"

namespace zarvel::testing {
namespace {

namespace labels = platform::labels;
namespace fs = std::filesystem;

class ContactToDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test runs from sharing a folder, and remove_all clears
        // anything left from an earlier crashed run.
        folder = fs::temp_directory_path() / ("zarvel-contact-photos-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    Value convert(const std::shared_ptr<PersonRecord>& person, const char* fields)
    {
        ZVContact contact(person);
        return contact.toDictionary(selectionOf(fields), folder);
    }

    fs::path folder;
};

// An empty field list gives no selection, and the output still carries the record id.
TEST_F(ContactToDictionaryTest, NoSelectionGivesOnlyTheId)
{
    EXPECT_EQ(convert(PersonBuilder(3).text(PersonProperty::Nickname, "N").build(), "[]"), Value::parse(R"({"id":3})"));
}

// displayName comes from the first and last name ("Ann Lee"), else from the nickname, else "".
// When "name" or one of its sub-fields is also requested and a first name exists, displayName is
// null and the name goes into the "name" object instead. With only a nickname it still fills
// displayName.
TEST_F(ContactToDictionaryTest, DisplayNameFallsBackFromCompositeNameToNicknameToEmpty)
{
    struct Case {
        std::shared_ptr<PersonRecord> person;
        const char* fields;
        const char* expected;
    } cases[] = {
        {PersonBuilder(1).text(PersonProperty::FirstName, "Ann").text(PersonProperty::LastName, "Lee").build(),
         R"(["displayName"])", R"({"id":1,"displayName":"Ann Lee"})"},
        {PersonBuilder(1).text(PersonProperty::Nickname, "Bee").build(), R"(["displayName"])",
         R"({"id":1,"displayName":"Bee"})"},
        {PersonBuilder(1).build(), R"(["displayName"])", R"({"id":1,"displayName":""})"},
        {PersonBuilder(1).text(PersonProperty::FirstName, "Ann").build(), R"(["displayName", "name"])",
         R"({"id":1,"displayName":null,"name":{"givenName":"Ann","familyName":null,"middleName":null,
             "honorificPrefix":null,"honorificSuffix":null,"formatted":"Ann"}})"},
        {PersonBuilder(1).text(PersonProperty::Nickname, "Bee").build(), R"(["displayName", "name"])",
         R"({"id":1,"displayName":"Bee","name":{"givenName":null,"familyName":null,"middleName":null,
             "honorificPrefix":null,"honorificSuffix":null,"formatted":null}})"},
        {PersonBuilder(1).text(PersonProperty::FirstName, "Ann").build(), R"(["displayName", "name.givenName"])",
         R"({"id":1,"displayName":null,"name":{"givenName":"Ann"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.person, c.fields), Value::parse(c.expected)) << c.fields << " " << c.expected;
}

// Birthday seconds become milliseconds: 1 gives 1000.0. A missing label gives a null type, and
// kHomeFax gives "fax". Phone pref is the boolean false, while addresses and organizations carry
// the string "false" and ims carry no pref. Organizations are built from the job title alone.
TEST_F(ContactToDictionaryTest, DefaultFieldsGiveEveryMemberWithItsNullsAndPrefForms)
{
    auto person = PersonBuilder(9)
                      .text(PersonProperty::JobTitle, "Boss")
                      .strings(PersonProperty::Phone, {{"555", ""}, {"556", labels::kHomeFax}})
                      .dictionaries(PersonProperty::Address, {{{{platform::keys::kCity, "Oslo"}}, std::nullopt}})
                      .dictionaries(PersonProperty::InstantMessage,
                                    {{{{platform::keys::kUsername, "bo"}, {platform::keys::kService, "skype"}},
                                      labels::kOther}})
                      .birthday(1)
                      .build();
    Value expected = Value::parse(R"({
        "id": 9, "nickname": null, "note": null, "birthday": 1000.0, "photos": null, "emails": null, "urls": null,
        "name": {"givenName": null, "familyName": null, "middleName": null, "honorificPrefix": null,
                 "honorificSuffix": null, "formatted": null},
        "phoneNumbers": [{"type": null, "value": "555", "pref": false, "id": 0},
                         {"type": "fax", "value": "556", "pref": false, "id": 1}],
        "addresses": [{"id": 0, "type": null, "pref": "false", "streetAddress": null, "locality": "Oslo",
                       "region": null, "postalCode": null, "country": null}],
        "ims": [{"value": "bo", "type": "other", "id": 0}],
        "organizations": [{"name": null, "title": "Boss", "department": null, "pref": "false", "type": null}]
    })");
    EXPECT_EQ(convert(person, R"(["*"])"), expected);
}

TEST_F(ContactToDictionaryTest, SubFieldsShapeAddressesAndOrganizations)
{
    auto person = PersonBuilder(2)
                      .dictionaries(PersonProperty::Address,
                                    {{{{platform::keys::kCity, "Oslo"}, {platform::keys::kStreet, "Main"}},
                                      labels::kWork}})
                      .build();
    // With sub-fields selected, each address keeps id, type and pref beside the chosen keys. A
    // requested key missing from the record, here country, is null. An unfilled whole field, here
    // organizations, is null too.
    EXPECT_EQ(convert(person, R"(["addresses.locality", "addresses.country", "organizations"])"),
              Value::parse(R"({"id":2,"organizations":null,
                  "addresses":[{"id":0,"type":"work","pref":"false","locality":"Oslo","country":null}]})"));
    // Asking for type and pref themselves as sub-fields gives both as null, with id still present.
    EXPECT_EQ(convert(person, R"(["addresses.type", "addresses.pref"])"),
              Value::parse(R"({"id":2,"addresses":[{"id":0,"type":null,"pref":null}]})"));
}

TEST_F(ContactToDictionaryTest, BirthdayIsLeftOutWhenMissing)
{
    EXPECT_EQ(convert(PersonBuilder(4).build(), R"(["birthday"])"), Value::parse(R"({"id":4})"));
    // Negative seconds convert the same way: -1.5 gives -1500.0.
    EXPECT_EQ(convert(PersonBuilder(4).birthday(-1.5).build(), R"(["birthday"])"),
              Value::parse(R"({"id":4,"birthday":-1500.0})"));
}

TEST_F(ContactToDictionaryTest, PhotosGoToTheFirstFreeNumberedFile)
{
    // photo_001 already exists, so the first photo is written as photo_002 and the second as
    // photo_003. Each file name is the first number not yet taken.
    std::ofstream(folder / "photo_001.jpg") << "taken";
    Value first = convert(PersonBuilder(5).image("one").build(), R"(["photos"])");
    Value second = convert(PersonBuilder(6).image("two").build(), R"(["photos"])");
    EXPECT_EQ(first["photos"], Value::array({{{"value", (folder / "photo_002.jpg").string()}, {"type", "url"},
                                              {"pref", "false"}}}));
    EXPECT_EQ(second["photos"][0]["value"], (folder / "photo_003.jpg").string());
    std::ifstream written(folder / "photo_003.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "two");
    // A photo is written and reported only when "photos" is selected.
    EXPECT_EQ(convert(PersonBuilder(6).image("x").build(), R"(["nickname"])").count("photos"), 0u);
    // With the folder gone, the photo cannot be written and "photos" comes out null.
    fs::remove_all(folder);
    EXPECT_EQ(convert(PersonBuilder(6).image("x").build(), R"(["photos"])")["photos"], Value());
}

}  // namespace
}  // namespace zarvel::testing
