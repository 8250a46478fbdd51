#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <random>
#include <regex>

#include "integration/contacts/EdsSession.h"
#include "integration/device/DeviceTestSupport.h"
#include "platform/linux/EdsAddressBook.h"
#include "plugins/contacts/ZVContacts.h"

namespace zarvel {
namespace {

// The plugin on the real device, over the user's book on a private Evolution Data Server.
class ContactsPluginOnEdsTest : public test_support::LinuxPluginTest {};

TEST_F(ContactsPluginOnEdsTest, FactoryKilledMidSaveGivesThePageTheSaveErrorAndTheNextCallWorks)
{
    auto folders = platform::AppFolders::forApp("com.example.contacts", data.path());
    folders.create();
    device().setFolders(folders);
    auto contacts = make<ZVContacts>();
    // Connect first, so that the save below is the call in flight when the service dies.
    perform(*contacts, "search:withDict:", R"(["F1"])", R"({"fields":["name"],"findOptions":null})");
    ASSERT_TRUE(waitForEvaluations(1, std::chrono::seconds(20)));

    // A large photo from the app's documents keeps the service busy long enough.
    auto photo = device().folders().documents / "large.jpg";
    {
        std::ofstream file(photo, std::ios::binary);
        std::mt19937 random(11);
        file << "\xFF\xD8\xFF\xE0";
        for (int i = 0; i < 12 * 1024 * 1024; ++i)
            file.put(static_cast<char>(random()));
    }
    std::string options = R"({"contact":{"name":{"givenName":"Midsave"},"photos":[{"type":"url","value":"file://)" +
                          photo.string() + R"("}]}})";
    size_t seen = evaluations().size();
    perform(*contacts, "save:withDict:", R"(["S1"])", options.c_str());
    test_support::waitFor([] { return false; }, std::chrono::milliseconds(30));
    for (int pid : test_support::addressBookFactoryPids())
        kill(pid, SIGKILL);
    ASSERT_TRUE(waitForEvaluations(seen + 1, std::chrono::seconds(30)));
    // The page gets the save error: code 4 on the error callback through the contacts cast.
    const std::string& answer = evaluations().back();
    EXPECT_NE(answer.find("Zarvel.callbackError('S1'"), std::string::npos) << answer;
    EXPECT_NE(answer.find("navigator.contacts._errCallback"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"({"status":9,"message":4,"keepCallback":false})"), std::string::npos) << answer;

    // The next call starts the service again and finds the person whole or not at all.
    seen = evaluations().size();
    perform(*contacts, "search:withDict:", R"(["F2"])",
            R"({"fields":["name","photos"],"findOptions":{"filter":"midsave","multiple":true}})");
    ASSERT_TRUE(waitForEvaluations(seen + 1, std::chrono::seconds(30)));
    const std::string& found = evaluations().back();
    ASSERT_NE(found.find("Zarvel.callbackSuccess('F2'"), std::string::npos) << found;
    std::smatch photoPath;
    std::regex midsave(R"("givenName":"Midsave")");
    auto count = std::distance(std::sregex_iterator(found.begin(), found.end(), midsave), std::sregex_iterator());
    EXPECT_LE(count, 1);
    if (count == 1) {
        ASSERT_TRUE(std::regex_search(found, photoPath, std::regex(R"rx("value":"([^"]*photo_[0-9]{3}\.jpg)")rx")));
        EXPECT_EQ(std::filesystem::file_size(photoPath[1].str()), std::filesystem::file_size(photo));
    }
}

}  // namespace
}  // namespace zarvel
