/*
 * Checks conversion between vCard text, libebook EContact objects and PersonRecord. It covers four
 * paths: parsing cards into persons with labels and entry identifiers, writing a person into a
 * contact and reading it back unchanged, updating a contact without losing card data the person
 * has no field for, and seeding the simulated SIM address book.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimAddressBook.h"
#include "platform/sim/SimDevice.h"
#include "platform/vcard/VCardRecord.h"

#include <libebook-contacts/libebook-contacts.h>

#include <memory>

namespace zarvel::platform {
namespace {

// The first card covers most supported properties, and its work fax carries a kept X-ZARVEL-ID of
// 7. The second card is all lowercase and has a custom phone type, so keywords must be matched
// without regard to case.
constexpr const char* kCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;José;;Dr.;\r\nFN:Dr. José Müller\r\nNICKNAME:Pepe\r\n"
    "ORG:Acme;Research\r\nTITLE:Chemist\r\nBDAY:1980-04-15\r\n"
    "TEL;TYPE=HOME,VOICE:555\r\nTEL;TYPE=WORK,FAX;X-ZARVEL-ID=7:556\r\nTEL;TYPE=CELL:557\r\n"
    "EMAIL;TYPE=INTERNET:a@b.c\r\nADR;TYPE=WORK:;;Main 1;Oslo;;0150;Norway\r\nX-AIM:pepe99\r\n"
    "END:VCARD\r\n"
    "begin:vcard\r\nversion:3.0\r\nN:Lee;Ann;;;\r\nTEL;TYPE=x-custom:1\r\nend:vcard\r\n";

TEST(VCardRecordTest, CardsBecomePersonsWithLabelsAndStableIdentifiers)
{
    auto persons = vcard::personsFromVCards(kCards);
    ASSERT_EQ(persons.size(), 2u);
    const PersonRecord& jose = persons[0];
    EXPECT_EQ(*jose.stringValue(PersonProperty::FirstName), "José");
    EXPECT_EQ(*jose.stringValue(PersonProperty::LastName), "Müller");
    EXPECT_EQ(*jose.stringValue(PersonProperty::Prefix), "Dr.");
    // ORG's first component becomes Organization and its second becomes Department.
    EXPECT_EQ(*jose.stringValue(PersonProperty::Organization), "Acme");
    EXPECT_EQ(*jose.stringValue(PersonProperty::Department), "Research");
    // 324604800 seconds is 3757 days after 1970-01-01, which is midnight UTC on 1980-04-15.
    EXPECT_EQ(std::get<Date>(*jose.copyValue(PersonProperty::Birthday)).secondsSince1970, 324604800);
    const MultiValue* phones = jose.multiValue(PersonProperty::Phone);
    ASSERT_TRUE(phones);
    ASSERT_EQ(phones->count(), 3u);
    // TYPE lists map to labels: HOME,VOICE gives home, WORK,FAX gives work fax and CELL gives
    // mobile, while EMAIL's INTERNET type gives no label.
    EXPECT_EQ(phones->at(0).label, labels::kHome);
    EXPECT_EQ(phones->at(1).label, labels::kWorkFax);
    EXPECT_EQ(phones->at(2).label, labels::kMobile);
    // The kept identifier stays; the others count on from it, in card order.
    EXPECT_EQ(phones->at(0).identifier, 8);
    EXPECT_EQ(phones->at(1).identifier, 7);
    EXPECT_EQ(phones->at(2).identifier, 9);
    EXPECT_EQ(jose.multiValue(PersonProperty::Email)->at(0).label, std::nullopt);
    // ADR components are PO box, extended, street, city, region, ZIP and country; the empty ones
    // are left out of the dictionary.
    EXPECT_EQ(std::get<EntryDictionary>(jose.multiValue(PersonProperty::Address)->at(0).value),
              (EntryDictionary{{keys::kStreet, "Main 1"}, {keys::kCity, "Oslo"}, {keys::kZIP, "0150"},
                               {keys::kCountry, "Norway"}}));
    // The X-AIM property becomes an instant-message entry with the AIM service.
    EXPECT_EQ(std::get<EntryDictionary>(jose.multiValue(PersonProperty::InstantMessage)->at(0).value),
              (EntryDictionary{{keys::kUsername, "pepe99"}, {keys::kService, labels::kServiceAIM}}));
    // An unknown TYPE becomes the label as its uppercase text.
    EXPECT_EQ(persons[1].multiValue(PersonProperty::Phone)->at(0).label, "X-CUSTOM");
}

// A deleter that lets unique_ptr drop the GObject reference returned by e_contact_new and
// e_contact_new_from_vcard.
struct ContactUnref {
    void operator()(EContact* contact) const { g_object_unref(contact); }
};
using ContactPtr = std::unique_ptr<EContact, ContactUnref>;

// Builds a MultiValue of the given kind, adding the entries in list order; each entry is a value,
// an optional label and an identifier.
MultiValue entries(PropertyKind kind, std::vector<MultiValueEntry> list)
{
    MultiValue values(kind);
    for (auto& entry : list)
        values.addEntry(std::move(entry));
    return values;
}

TEST(VCardRecordTest, WrittenPersonReadsBackWithItsIdentifiers)
{
    PersonRecord person;
    person.setValue(PersonProperty::FirstName, std::string("José"));
    person.setValue(PersonProperty::LastName, std::string("Müller"));
    person.setValue(PersonProperty::Suffix, std::string("Jr."));
    person.setValue(PersonProperty::Nickname, std::string("Pepe"));
    person.setValue(PersonProperty::Organization, std::string("Acme"));
    person.setValue(PersonProperty::Department, std::string("Research"));
    person.setValue(PersonProperty::JobTitle, std::string("Chemist"));
    // The note holds a newline, a semicolon and a comma, all of which vCard text must escape and
    // then restore.
    person.setValue(PersonProperty::Note, std::string("line one\nline two; with, commas"));
    person.setValue(PersonProperty::Birthday, Date{324604800});
    // The identifiers are out of order (4, 2, 9) and the last phone has no label; all of this must
    // read back exactly.
    person.setValue(PersonProperty::Phone,
                    entries(PropertyKind::MultiString, {{std::string("555"), std::string(labels::kHome), 4},
                                                        {std::string("556"), std::string(labels::kWorkFax), 2},
                                                        {std::string("557"), std::nullopt, 9}}));
    person.setValue(PersonProperty::Email,
                    entries(PropertyKind::MultiString, {{std::string("a@b.c"), std::string(labels::kWork), 0}}));
    // The semicolon inside "Main 1;2" must not split the street into another address component.
    person.setValue(
        PersonProperty::Address,
        entries(PropertyKind::MultiDictionary, {{EntryDictionary{{keys::kStreet, "Main 1;2"}, {keys::kCity, "Oslo"}},
                                                 std::string(labels::kHome), 1}}));
    person.setValue(PersonProperty::InstantMessage,
                    entries(PropertyKind::MultiDictionary,
                            {{EntryDictionary{{keys::kUsername, "pepe"}, {keys::kService, labels::kServiceMSN}},
                              std::string(labels::kOther), 0}}));
    // The image data must survive the round trip byte for byte.
    person.setImageData("\xFF\xD8\xFF\xE0 picture");
    ContactPtr contact(e_contact_new());
    vcard::writePersonIntoContact(person, contact.get());
    // Through the card's text, as the address book keeps it.
    std::unique_ptr<char, decltype(&g_free)> text(e_vcard_to_string(E_VCARD(contact.get()), EVC_FORMAT_VCARD_30),
                                                  g_free);
    auto persons = vcard::personsFromVCards(text.get());
    ASSERT_EQ(persons.size(), 1u);
    // The whole property map is compared, so any lost value, label or identifier fails the test.
    EXPECT_EQ(persons[0].values(), person.values());
    EXPECT_EQ(persons[0].imageData(), person.imageData());
    // The composite name joins first name, last name and suffix with spaces.
    EXPECT_EQ(*persons[0].compositeName(), "José Müller Jr.");
}

TEST(VCardRecordTest, UpdatingOneEntryKeepsTheOthersAsTheyWere)
{
    // The card holds a UID, CATEGORIES and an E164 parameter, none of which PersonRecord has a
    // field for; all three must survive the write.
    ContactPtr contact(
        e_contact_new_from_vcard("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nN:Lee;Ann;;;\r\n"
                                 "CATEGORIES:Friends\r\n"
                                 "TEL;TYPE=HOME;X-EVOLUTION-E164=555:555\r\nTEL;TYPE=CELL:557\r\n"
                                 "END:VCARD\r\n"));
    PersonRecord person = vcard::personFromContact(contact.get());
    MultiValue phones = *person.multiValue(PersonProperty::Phone);
    // Only the second phone changes, from 557 to 558, so the first keeps its E164 parameter.
    phones.replaceValueAtIndex(1, std::string("558"));
    person.setValue(PersonProperty::Phone, phones);
    person.removeValue(PersonProperty::FirstName);
    vcard::writePersonIntoContact(person, contact.get());
    std::unique_ptr<char, decltype(&g_free)> text(e_vcard_to_string(E_VCARD(contact.get()), EVC_FORMAT_VCARD_30),
                                                  g_free);
    std::string card = text.get();
    EXPECT_NE(card.find("UID:u1"), std::string::npos) << card;
    EXPECT_NE(card.find("CATEGORIES:Friends"), std::string::npos) << card;
    EXPECT_NE(card.find("X-EVOLUTION-E164=555"), std::string::npos) << card;
    // Removing FirstName empties only the given-name part of N and keeps the family name.
    EXPECT_NE(card.find("N:Lee;;;;"), std::string::npos) << card;
    PersonRecord again = vcard::personFromContact(contact.get());
    EXPECT_EQ(*again.multiValue(PersonProperty::Phone), phones);
    EXPECT_EQ(again.stringValue(PersonProperty::FirstName), nullptr);
}

TEST(VCardRecordTest, SeededSimBookNumbersItsPeopleFromOne)
{
    sim::SimDevice device;
    auto& book = device.area<sim::SimAddressBook>();
    // seed returns the number of cards added, numbers people from 1 and logs the count; the second
    // person therefore has record ID 2, and text without cards adds none.
    EXPECT_EQ(book.seed(kCards), 2u);
    EXPECT_EQ(book.people().at(1)->recordId(), 2);
    EXPECT_TRUE(device.recordedLog().contains("Address book: 2 contacts"));
    EXPECT_EQ(book.seed("no cards here"), 0u);
}

}  // namespace
}  // namespace zarvel::platform
