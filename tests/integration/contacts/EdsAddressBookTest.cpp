/*
 * Integration tests that check the Linux address book against a private Evolution Data Server:
 * saving, reading, updating and removing people; reading contacts written directly through
 * libebook; two processes sharing one id file; the service being killed during a save; and having
 * no session bus at all. Each test gets a fresh EdsAddressBook on the default ContactIdMap file.
 * Other books, a helper program and raw libebook calls read and write the same store. The free
 * helpers build expected MultiValues and find people by first name, so results can be compared
 * whatever record order the service returns.
 */
#include <gtest/gtest.h>
#include <libebook/libebook.h>
#include <signal.h>

#include <cctype>
#include <random>

#include "integration/contacts/EdsSession.h"
#include "platform/linux/ContactIdMap.h"
#include "platform/linux/EdsAddressBook.h"
#include "platform/sim/RecordingLog.h"

namespace zarvel::platform {
namespace {

using linux_backend::ContactIdMap;
using linux_backend::EdsAddressBook;
using test_support::openBook;
using test_support::saveBook;
using test_support::waitFor;

// Every test of this program talks to its own Evolution Data Server on a private bus (the
// environment is registered once, with the screens' display, in ContactScreensTest.cpp).

MultiValue entries(PropertyKind kind, std::vector<MultiValueEntry> list)
{
    // Entries are added in list order, so index 0 is the first listed. The same helper builds both
    // the value that is written and the value that is expected, so a comparison also covers each
    // entry's label and third field.
    MultiValue values(kind);
    for (auto& entry : list)
        values.addEntry(std::move(entry));
    return values;
}

std::shared_ptr<PersonRecord> findGiven(const AddressBookHandle& handle, const std::string& given)
{
    // Returns the first person whose first name matches exactly. People without a first name are
    // skipped, and the result is null when nobody matches.
    for (const auto& person : handle.allPeople()) {
        const std::string* name = person->stringValue(PersonProperty::FirstName);
        if (name && *name == given)
            return person;
    }
    return nullptr;
}

size_t countGiven(const AddressBookHandle& handle, const std::string& given)
{
    size_t count = 0;
    for (const auto& person : handle.allPeople()) {
        const std::string* name = person->stringValue(PersonProperty::FirstName);
        // The bool adds 0 or 1, so the count also catches a person that was stored twice.
        count += name && *name == given;
    }
    return count;
}

class EdsAddressBookTest : public ::testing::Test {
protected:
    sim::RecordingLog log;
    // Every book here uses the same id file, so record ids agree between books in one test and
    // between processes.
    EdsAddressBook book{log, ContactIdMap::defaultFile()};
};

TEST_F(EdsAddressBookTest, SavedPersonIsFoundUpdatedByOneEntryAndRemoved)
{
    auto handle = openBook(book);
    // When the open fails, the last logged line becomes the failure message. An empty log gives an
    // empty message.
    ASSERT_TRUE(handle) << (log.lines.empty() ? "" : log.lines.back());
    auto person = std::make_shared<PersonRecord>();
    person->setValue(PersonProperty::FirstName, std::string("Ingrid"));
    person->setValue(PersonProperty::LastName, std::string("Müller"));
    person->setValue(PersonProperty::Birthday, Date{324604800});
    person->setValue(PersonProperty::Phone,
                     entries(PropertyKind::MultiString, {{std::string("555 1000"), std::string(labels::kHome), 0},
                                                         {std::string("555 2000"), std::string(labels::kMobile), 1}}));
    person->setImageData("\xFF\xD8\xFF\xE0 a small picture");
    ASSERT_TRUE(handle->addRecord(person));
    ASSERT_TRUE(saveBook(*handle));
    // The id is only set once the save has answered. A positive value means the id file gave the
    // person a number.
    int32_t id = person->recordId();
    ASSERT_GT(id, 0);

    // Another app of the user (another book, the same id file) sees the same person and id.
    sim::RecordingLog otherLog;
    // This is a second, independent book on the same id file. It must map the service's contact to
    // the same record id.
    EdsAddressBook other(otherLog, ContactIdMap::defaultFile());
    auto reread = openBook(other);
    ASSERT_TRUE(reread);
    auto found = reread->personWithRecordID(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->values(), person->values());
    // The picture comes back from the file the service keeps it in.
    EXPECT_EQ(found->imageData(), person->imageData());

    // The phones are copied, edited and set back. The entry is found by its identifier 1, not its
    // position, so only its value changes and its label and identifier stay.
    MultiValue phones = *found->multiValue(PersonProperty::Phone);
    ASSERT_TRUE(phones.replaceValueAtIndex(static_cast<size_t>(phones.indexForIdentifier(1)), std::string("555 3000")));
    found->setValue(PersonProperty::Phone, phones);
    ASSERT_TRUE(saveBook(*reread));

    // Reopening through the first book shows that it reads what was saved through the other.
    auto updated = openBook(book)->personWithRecordID(id);
    ASSERT_TRUE(updated);
    EXPECT_EQ(*updated->multiValue(PersonProperty::Phone),
              entries(PropertyKind::MultiString, {{std::string("555 1000"), std::string(labels::kHome), 0},
                                                  {std::string("555 3000"), std::string(labels::kMobile), 1}}));

    auto removing = openBook(book);
    ASSERT_TRUE(removing->removeRecord(removing->personWithRecordID(id)));
    ASSERT_TRUE(saveBook(*removing));
    // The id no longer resolves after the removal has been saved and the book reopened.
    EXPECT_FALSE(openBook(book)->personWithRecordID(id));
}

// A contact another program (GNOME Contacts, the dialer) made through libebook.
std::string addWithLibebook(const char* vcard)
{
    GError* error = nullptr;
    // Writes a contact the way another program would, bypassing EdsAddressBook, and answers the
    // uid the service gave it, or "" when the add failed.
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    EXPECT_TRUE(registry) << (error ? error->message : "");
    ESource* source = e_source_registry_ref_builtin_address_book(registry);
    EClient* client = nullptr;
    // The 10 lets the connect wait up to ten seconds for the backend. The result only arrives
    // through the main loop, which waitFor runs until the callback has stored the client.
    e_book_client_connect(
        source, 10, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            *static_cast<EClient**>(data) = e_book_client_connect_finish(result, nullptr);
        },
        &client);
    EXPECT_TRUE(waitFor([&] { return client != nullptr; }));
    EContact* contact = e_contact_new_from_vcard(vcard);
    gchar* uid = nullptr;
    EXPECT_TRUE(e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, &uid,
                                               nullptr, &error))
        << (error ? error->message : "");
    // The uid stays null when the add fails, so the caller gets "".
    std::string added = uid ? uid : "";
    g_free(uid);
    g_object_unref(contact);
    g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);
    return added;
}

TEST_F(EdsAddressBookTest, ContactMadeElsewhereIsFoundAndKeepsItsId)
{
    // The vCard lists the work number before the cell number. The checks below rely on that order
    // surviving.
    addWithLibebook(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Okafor;Chidi;;;\r\nFN:Chidi Okafor\r\n"
        "TEL;TYPE=WORK:+44 20 7946 0000\r\nTEL;TYPE=CELL:+44 7700 900000\r\n"
        "EMAIL;TYPE=INTERNET:chidi@example.org\r\nEND:VCARD\r\n");
    auto handle = openBook(book);
    ASSERT_TRUE(handle);
    auto chidi = findGiven(*handle, "Chidi");
    ASSERT_TRUE(chidi);
    EXPECT_GT(chidi->recordId(), 0);
    const MultiValue* phones = chidi->multiValue(PersonProperty::Phone);
    ASSERT_TRUE(phones);
    // The vCard TYPE values become the book's own labels: WORK becomes kWork and CELL becomes
    // kMobile.
    EXPECT_EQ(phones->at(0).label, labels::kWork);
    EXPECT_EQ(phones->at(1).label, labels::kMobile);

    // Reading again, from a fresh connection, gives the same id and entry identifiers.
    EdsAddressBook again(log, ContactIdMap::defaultFile());
    // A new EdsAddressBook opens its own connection, so the equal id and identifiers come from the
    // shared id file, not from memory.
    auto second = findGiven(*openBook(again), "Chidi");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->recordId(), chidi->recordId());
    // Comparing whole MultiValues also compares entry identifiers, not just numbers and labels.
    EXPECT_EQ(*second->multiValue(PersonProperty::Phone), *phones);
}

TEST_F(EdsAddressBookTest, TwoProcessesSeeEachOthersSavesUnderOneId)
{
    std::string saved = test_support::runProgram({ZARVEL_CONTACTS_HELPER, "save", "Aiko"});
    // The helper starts its own connection: on a loaded machine that takes seconds.
    ASSERT_FALSE(saved.empty() || !std::isdigit(static_cast<unsigned char>(saved[0]))) << "helper said: " << saved;
    int32_t aikoId = std::stoi(saved);
    auto handle = openBook(book);
    ASSERT_TRUE(handle);
    auto aiko = findGiven(*handle, "Aiko");
    ASSERT_TRUE(aiko);
    EXPECT_EQ(aiko->recordId(), aikoId);

    auto bruno = std::make_shared<PersonRecord>();
    bruno->setValue(PersonProperty::FirstName, std::string("Bruno"));
    handle->addRecord(bruno);
    ASSERT_TRUE(saveBook(*handle));
    // The helper's find prints the id and a newline, so a match proves that the other process
    // resolved the same id.
    EXPECT_EQ(test_support::runProgram({ZARVEL_CONTACTS_HELPER, "find", "Bruno"}),
              std::to_string(bruno->recordId()) + "\n");
    // Ids from the shared file grow across processes: the person saved here got a later number
    // than the helper's.
    EXPECT_GT(bruno->recordId(), aikoId);
}

TEST_F(EdsAddressBookTest, FactoryKilledMidSaveLeavesTheBookBeforeOrAfterAndReconnects)
{
    auto handle = openBook(book);
    ASSERT_TRUE(handle);
    ASSERT_FALSE(test_support::addressBookFactoryPids().empty());
    // A large picture keeps the service busy long enough to be killed in the middle.
    std::string picture(12 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& byte : picture)
        byte = static_cast<char>(random());
    // The first four bytes are replaced with a fixed header, as in the first test's picture.
    picture.replace(0, 4, "\xFF\xD8\xFF\xE0");
    auto person = std::make_shared<PersonRecord>();
    person->setValue(PersonProperty::FirstName, std::string("Halfway"));
    person->setImageData(picture);
    handle->addRecord(person);
    std::optional<bool> saved;
    handle->save([&](bool done) { saved = done; });
    // The predicate is never true, so this only runs the main loop for 30 ms, letting the save
    // start before the kill.
    waitFor([] { return false; }, std::chrono::milliseconds(30));
    for (int pid : test_support::addressBookFactoryPids())
        kill(pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);

    // The next call starts the service again; the person is there whole, or not at all.
    auto after = openBook(book);
    ASSERT_TRUE(after) << (log.lines.empty() ? "" : log.lines.back());
    size_t count = countGiven(*after, "Halfway");
    // Zero copies means the save never landed. One copy must carry the whole picture. Two would
    // mean a retried write.
    EXPECT_LE(count, 1u);
    if (count == 1) {
        EXPECT_EQ(findGiven(*after, "Halfway")->imageData(), picture);
    }
}

TEST_F(EdsAddressBookTest, WithoutASessionBusTheBookAnswersUnreachableAtOnce)
{
    // The bus address points at a socket that does not exist. The helper must print "unreachable"
    // at once instead of hanging until a timeout.
    EXPECT_EQ(test_support::runProgram({ZARVEL_CONTACTS_HELPER, "find", "Anyone"},
                                       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}),
              "unreachable\n");
}

}  // namespace
}  // namespace zarvel::platform
