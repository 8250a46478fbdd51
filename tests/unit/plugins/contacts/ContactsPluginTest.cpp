/*
 * Drives the ZVContacts plugin through its dispatch names against a simulated address book and
 * reads back the script each action evaluates. SetUp creates the device folders and stores Ann,
 * Bob and Ana, which the tests then address as ids 1, 2 and 3. lastAnswer splits the latest script
 * into the callback name, the dispatcher call and the JSON result. Picker and editor tests drive
 * the simulated screens (pick, cancel, complete) to trigger the answer.
 */
#include "plugins/contacts/ZVContacts.h"

#include "unit/plugins/contacts/ContactTestSupport.h"
#include "platform/sim/SimAddressBook.h"
#include "unit/plugins/DevicePluginFixture.h"

namespace zarvel {
namespace {

using testing::PersonBuilder;
using platform::PersonProperty;

class ContactsPluginTest : public testing::DevicePluginTest {
protected:
    void SetUp() override
    {
        // Documents, tmp and data are placed under a per-process root that TearDown removes. The
        // fourth folder is left empty.
        device.setFolders({dataRoot / "Documents", dataRoot / "tmp", dataRoot / "data", {}});
        device.folders().create();
        // Insertion order is store order, so Ann, Bob and Ana are expected as ids 1, 2 and 3.
        for (const char* name : {"Ann", "Bob", "Ana"}) {
            platform::PersonRecord person;
            person.setValue(PersonProperty::FirstName, std::string(name));
            book().addPerson(person);
        }
    }
    void TearDown() override { std::filesystem::remove_all(dataRoot); }

    platform::sim::SimAddressBook& book() { return device.area<platform::sim::SimAddressBook>(); }

    // The one script the action wrote, split into the cast's message and the dispatcher.
    struct Answer {
        std::string dispatcher;  // "Zarvel.callbackSuccess('C1'" or ...Error
        std::string cast;
        Value result;
    };
    // Two shapes are handled. The first is "var temp = <cast>(<json>);\n<dispatcher>,...". The
    // second is "<dispatcher>,<json>);" with no cast. The dispatcher keeps its opening quote and
    // id, for example "Zarvel.callbackSuccess('C1'".
    Answer lastAnswer()
    {
        EXPECT_FALSE(evaluations().empty());
        const std::string& script = evaluations().back();
        Answer answer;
        auto open = script.find('(');
        if (script.rfind("var temp = ", 0) == 0) {
            // 11 is the length of "var temp = ", so the cast is whatever comes before the first
            // parenthesis.
            answer.cast = script.substr(11, open - 11);
            auto end = script.find(");\n");
            answer.result = Value::parse(script.substr(open + 1, end - open - 1));
            // end + 3 skips ");\n", so the dispatcher runs from there to the next comma.
            answer.dispatcher = script.substr(end + 3, script.find(',', end) - end - 3);
        } else {
            answer.dispatcher = script.substr(0, script.find(','));
            auto comma = script.find(',');
            // The length drops the trailing ");" after the JSON.
            answer.result = Value::parse(script.substr(comma + 1, script.size() - comma - 3));
        }
        return answer;
    }

    std::filesystem::path dataRoot = std::filesystem::temp_directory_path() /
                                     ("zarvel-contacts-plugin-" + std::to_string(::getpid()));
    std::shared_ptr<ZVContacts> contacts = make<ZVContacts>();
};

// Without findOptions, or with them null, only the first match comes back. "an" matches Ann and
// Ana but not Bob. A filter that is not a string matches nothing. The ids must come back in store
// order.
TEST_F(ContactsPluginTest, SearchFindsTheFirstOrEveryMatchInStoreOrder)
{
    struct Case {
        const char* options;
        Value ids;
    } cases[] = {
        {R"({"fields": ["name.givenName"], "findOptions": null})", {1}},
        {R"({"fields": ["name.givenName"]})", {1}},
        {R"({"fields": ["name.givenName"], "findOptions": {"filter": "", "multiple": true}})", {1, 2, 3}},
        {R"({"fields": ["name.givenName"], "findOptions": {"filter": "an", "multiple": true}})", {1, 3}},
        {R"({"fields": ["name.givenName"], "findOptions": {"filter": "an", "multiple": false}})", {1}},
        {R"({"fields": ["name.givenName"], "findOptions": {"filter": 5, "multiple": true}})", Value::array()},
        {R"({"fields": [], "findOptions": {"filter": "2", "multiple": true}})", {2}},
    };
    for (const auto& c : cases) {
        perform(*contacts, "search:withDict:", R"(["C1"])", c.options);
        Answer answer = lastAnswer();
        EXPECT_EQ(answer.cast, "navigator.contacts._findCallback") << c.options;
        EXPECT_EQ(answer.dispatcher, "Zarvel.callbackSuccess('C1'") << c.options;
        Value ids = Value::array();
        for (const auto& contact : answer.result["message"])
            ids.push_back(contact["id"]);
        EXPECT_EQ(ids, c.ids) << c.options;
    }
    perform(*contacts, "search:withDict:", R"(["C1"])", R"({"fields": ["*"]})");
    // Even "*" leaves out displayName, as the default fields do.
    EXPECT_FALSE(lastAnswer().result["message"][0].contains("displayName"));
}

TEST_F(ContactsPluginTest, SaveCreatesOrUpdatesAndAnswersTheStoredContact)
{
    // The id in a new contact is ignored, and the stored contact gets the next id, 4.
    perform(*contacts, "save:withDict:", R"(["C2"])",
            R"({"contact": {"id": 999, "name": {"givenName": "Cy"}, "phoneNumbers": [{"value": "1", "type": "home"}]}})");
    Answer created = lastAnswer();
    EXPECT_EQ(created.cast, "navigator.contacts._contactCallback");
    EXPECT_EQ(created.result["status"], 1);
    EXPECT_EQ(created.result["message"]["id"], 4);
    EXPECT_EQ(created.result["message"]["phoneNumbers"][0]["type"], "home");
    EXPECT_FALSE(created.result["message"].contains("displayName"));

    // An update replaces the phone numbers it is given, adds pref false to them, and keeps fields
    // it does not mention, such as the name.
    perform(*contacts, "save:withDict:", R"(["C3"])",
            R"({"contact": {"id": 4, "phoneNumbers": [{"id": 0, "value": "2", "type": "work"}]}})");
    Value updated = lastAnswer().result["message"];
    EXPECT_EQ(updated["id"], 4);
    EXPECT_EQ(updated["name"]["givenName"], "Cy");
    EXPECT_EQ(updated["phoneNumbers"], Value::parse(R"([{"id":0,"value":"2","type":"work","pref":false}])"));
    EXPECT_EQ(book().people().size(), 4u);
}

// Three routes to failure: the book refuses the next save, the book is unavailable, or a note
// exceeds kLongestText by one character. All three must give the same error payload and leave the
// three people and Ann's missing nickname as they were.
TEST_F(ContactsPluginTest, FailedSavesAnswerTheIoErrorAndLeaveTheBookAsItWas)
{
    std::string tooLong(platform::PersonRecord::kLongestText + 1, 'x');
    struct Case {
        std::string options;
        bool refuseSave;
        bool unavailable;
    } cases[] = {
        {R"({"contact": {"id": 1, "nickname": "changed"}})", true, false},
        {R"({"contact": {"nickname": "new"}})", false, true},
        {R"({"contact": {"id": 1, "note": ")" + tooLong + R"("}})", false, false},
    };
    for (const auto& c : cases) {
        // Both switches are set on every pass, so one case's failure mode does not carry into the
        // next.
        book().failNextSave = c.refuseSave;
        book().available = !c.unavailable;
        perform(*contacts, "save:withDict:", R"(["C4"])", c.options.c_str());
        Answer answer = lastAnswer();
        EXPECT_EQ(answer.dispatcher, "Zarvel.callbackError('C4'");
        EXPECT_EQ(answer.cast, "navigator.contacts._errCallback");
        EXPECT_EQ(answer.result, Value::parse(R"({"status":9,"message":4,"keepCallback":false})"));
        EXPECT_EQ(book().people().size(), 3u);
        EXPECT_EQ(book().people()[0]->stringValue(PersonProperty::Nickname), nullptr);
    }
}

// A missing, null or negative id answers 1, and an id not in the book answers 0. The string id "2"
// is accepted, and the removed contact comes back with its id nulled. Removing 2 again answers 0,
// leaving two people.
TEST_F(ContactsPluginTest, RemoveAnswersTheContactWithoutIdOrTheErrorCode)
{
    struct Case {
        const char* contact;
        int code;  // -1: success
    } cases[] = {
        {R"({"contact": {"name": {}}})", 1},
        {R"({"contact": {"id": null}})", 1},
        {R"({"contact": {"id": -1}})", 1},
        {R"({"contact": {"id": 77}})", 0},
        {R"({"contact": {"id": "2", "note": "kept"}})", -1},
        {R"({"contact": {"id": 2}})", 0},
    };
    for (const auto& c : cases) {
        perform(*contacts, "remove:withDict:", R"(["C5"])", c.contact);
        Answer answer = lastAnswer();
        if (c.code < 0) {
            EXPECT_EQ(answer.dispatcher, "Zarvel.callbackSuccess('C5'");
            EXPECT_EQ(answer.result["message"], Value::parse(R"({"id": null, "note": "kept"})"));
        } else {
            EXPECT_EQ(answer.cast, "navigator.contacts._errCallback") << c.contact;
            EXPECT_EQ(answer.result["message"], c.code) << c.contact;
        }
    }
    EXPECT_EQ(book().people().size(), 2u);
}

// Cancelling the picker answers -1, and picking answers the person id. Only "TRUE" enables
// editing, since "x" answers at once. While editing, no script is written until the card and then
// the picker are left. The last cancel returns a value, where the earlier cancels returned none.
TEST_F(ContactsPluginTest, PickerAnswersThePickOrMinusOneAndWaitsWhileEditing)
{
    perform(*contacts, "chooseContact:withDict:", R"(["P1"])", "null");
    EXPECT_FALSE(book().cancelScreen());
    EXPECT_EQ(evaluations().back(), R"(Zarvel.callbackSuccess('P1',{"status":1,"message":-1,"keepCallback":false});)");

    perform(*contacts, "chooseContact:withDict:", R"(["P2"])", R"({"allowsEditing": "x"})");
    EXPECT_FALSE(book().pickPerson(2));
    EXPECT_EQ(evaluations().back(), R"(Zarvel.callbackSuccess('P2',{"status":1,"message":2,"keepCallback":false});)");

    size_t before = evaluations().size();
    perform(*contacts, "chooseContact:withDict:", R"(["P3"])", R"({"allowsEditing": "TRUE"})");
    EXPECT_FALSE(book().pickPerson(3));
    EXPECT_EQ(book().shownScreens.back(), "person card 3 (editing)");
    EXPECT_FALSE(book().cancelScreen());  // leaves the card
    EXPECT_EQ(evaluations().size(), before);
    EXPECT_FALSE(book().cancelScreen());  // leaves the picker
    EXPECT_EQ(evaluations().back(), R"(Zarvel.callbackSuccess('P3',{"status":1,"message":3,"keepCallback":false});)");
    EXPECT_TRUE(book().cancelScreen().has_value());
}

// Cancelling the editor answers -1, and completing it answers the new record's id, 4, after the
// three people from SetUp.
TEST_F(ContactsPluginTest, NewContactAnswersTheNewIdOrMinusOne)
{
    perform(*contacts, "newContact:withDict:", R"(["N1"])", "null");
    EXPECT_FALSE(book().cancelScreen());
    EXPECT_EQ(evaluations().back(), R"(Zarvel.callbackSuccess('N1',{"status":1,"message":-1,"keepCallback":false});)");
    perform(*contacts, "newContact:withDict:", R"(["N2"])", "null");
    EXPECT_FALSE(book().completeNewPerson({}));
    EXPECT_EQ(evaluations().back(), R"(Zarvel.callbackSuccess('N2',{"status":1,"message":4,"keepCallback":false});)");
}

// A known id shows the card and writes no script. An unknown id, or no id argument, answers
// through callbackError with message 0 and status 1.
TEST_F(ContactsPluginTest, DisplayContactShowsTheCardOrAnswersErrorZeroWithStatusOk)
{
    perform(*contacts, "displayContact:withDict:", R"(["D1", "2"])", R"({"allowsEditing": "true"})");
    EXPECT_EQ(book().shownScreens.back(), "person card 2 (editing)");
    EXPECT_TRUE(evaluations().empty());
    for (const char* arguments : {R"(["D2", 99])", R"(["D2"])"}) {
        perform(*contacts, "displayContact:withDict:", arguments, "null");
        EXPECT_EQ(evaluations().back(), R"(Zarvel.callbackError('D2',{"status":1,"message":0,"keepCallback":false});)");
    }
}

}  // namespace
}  // namespace zarvel
