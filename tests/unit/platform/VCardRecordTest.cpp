#include <gtest/gtest.h>

#include "platform/sim/SimAddressBook.h"
#include "platform/sim/SimDevice.h"
#include "platform/vcard/VCardRecord.h"

namespace zarvel::platform {
namespace {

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
    EXPECT_EQ(*jose.stringValue(PersonProperty::Organization), "Acme");
    EXPECT_EQ(*jose.stringValue(PersonProperty::Department), "Research");
    EXPECT_EQ(std::get<Date>(*jose.copyValue(PersonProperty::Birthday)).secondsSince1970, 324604800);
    const MultiValue* phones = jose.multiValue(PersonProperty::Phone);
    ASSERT_TRUE(phones);
    ASSERT_EQ(phones->count(), 3u);
    EXPECT_EQ(phones->at(0).label, labels::kHome);
    EXPECT_EQ(phones->at(1).label, labels::kWorkFax);
    EXPECT_EQ(phones->at(2).label, labels::kMobile);
    // The kept identifier stays; the others count on from it, in card order.
    EXPECT_EQ(phones->at(0).identifier, 8);
    EXPECT_EQ(phones->at(1).identifier, 7);
    EXPECT_EQ(phones->at(2).identifier, 9);
    EXPECT_EQ(jose.multiValue(PersonProperty::Email)->at(0).label, std::nullopt);
    EXPECT_EQ(std::get<EntryDictionary>(jose.multiValue(PersonProperty::Address)->at(0).value),
              (EntryDictionary{{keys::kStreet, "Main 1"}, {keys::kCity, "Oslo"}, {keys::kZIP, "0150"},
                               {keys::kCountry, "Norway"}}));
    EXPECT_EQ(std::get<EntryDictionary>(jose.multiValue(PersonProperty::InstantMessage)->at(0).value),
              (EntryDictionary{{keys::kUsername, "pepe99"}, {keys::kService, labels::kServiceAIM}}));
    EXPECT_EQ(persons[1].multiValue(PersonProperty::Phone)->at(0).label, "X-CUSTOM");
}

TEST(VCardRecordTest, SeededSimBookNumbersItsPeopleFromOne)
{
    sim::SimDevice device;
    auto& book = device.area<sim::SimAddressBook>();
    EXPECT_EQ(book.seed(kCards), 2u);
    EXPECT_EQ(book.people().at(1)->recordId(), 2);
    EXPECT_TRUE(device.recordedLog().contains("Address book: 2 contacts"));
    EXPECT_EQ(book.seed("no cards here"), 0u);
}

}  // namespace
}  // namespace zarvel::platform
