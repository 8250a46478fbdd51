#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <random>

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
    auto contacts = make<ZVContacts>();
    // Connect first, so that the save below is the call in flight when the service dies.
    perform(*contacts, "search:withDict:", R"(["F1"])", R"({"fields":["name"],"findOptions":null})");
    ASSERT_TRUE(waitForEvaluations(1, std::chrono::seconds(20)));

    // A large photo from the app's documents keeps the service busy long enough.
    auto photo = device().folders().documents / "large.jpg";
    std::filesystem::create_directories(photo.parent_path());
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
    EXPECT_EQ(answer.rfind("Zarvel.callbackError('S1'", 0), 0u) << answer;
    EXPECT_NE(answer.find("navigator.contacts._errCallback"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"({"status":9,"message":4,"keepCallback":false})"), std::string::npos) << answer;

    // The next call starts the service again and finds the person whole or not at all.
    seen = evaluations().size();
    perform(*contacts, "search:withDict:", R"(["F2"])",
            R"({"fields":["name","photos"],"findOptions":{"filter":"midsave","multiple":true}})");
    ASSERT_TRUE(waitForEvaluations(seen + 1, std::chrono::seconds(30)));
    Value found = callbackResult(evaluations().back())["message"];
    ASSERT_TRUE(found.is_array()) << evaluations().back();
    EXPECT_LE(found.size(), 1u);
    if (found.size() == 1) {
        std::string copy = found[0]["photos"][0]["value"].get<std::string>();
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(photo));
    }
}

}  // namespace
}  // namespace zarvel
