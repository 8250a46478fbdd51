/*
 * Drives the notification plugin's alert, prompt and vibrate commands through the simulated
 * device. Each test checks what the device shows, vibrates and logs, and which answer scripts
 * reach the web view. A test performs a command on the fixture's plugin, then presses a button on
 * the simulated dialog stack with dialogs().answer, which returns nullopt when the press is
 * accepted or an error text when it is refused. Finally the test reads the scripts the view
 * evaluated. Evaluations pile up across commands, so loops clear view->evaluations before the next
 * case. Dialogs stack on one another and presses go to the one on top.
 */
#include "plugins/dialogs/ZVNotification.h"
#include "unit/plugins/DevicePluginFixture.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using Buttons = std::vector<std::string>;

class NotificationTest : public testing::DevicePluginTest {
protected:
    // The same simulator is also reached directly as device.simDialogs in the vibrate test.
    platform::sim::SimDialogs& dialogs() { return device.simDialogs; }

    // The answer script for a button number.
    static std::string answer(const char* callbackId, int number)
    {
        // Builds the exact success script the plugin must send. For example, answer("P1", 1) gives
        // Zarvel.callbackSuccess('P1',{"status":1,"message":1,"keepCallback":false}); with the
        // button number as the message.
        return std::string("Zarvel.callbackSuccess('") + callbackId + "',{\"status\":1,\"message\":" +
               std::to_string(number) + ",\"keepCallback\":false});";
    }

    // Held by shared_ptr so a test can reset it and drop the plugin while one of its dialogs is
    // still open.
    std::shared_ptr<ZVNotification> notification = make<ZVNotification>();
};

TEST_F(NotificationTest, AlertShowsTitleMessageAndOneButtonPerCommaSeparatedPiece)
{
    struct Case {
        const char* name;
        const char* arguments;
        const char* options;  // nullptr: no options at all
        const char* title;
        const char* message;
        Buttons buttons;
    };
    // Button labels split at every comma with no trimming, so ",A,," gives four buttons: "", "A",
    // "", "". A missing or null title becomes "Alert" and a missing or null label becomes "OK",
    // while empty strings are kept. Non-string values show as their JSON text, so 7, 42 and 1.5
    // appear as "7", "42" and "1.5".
    const std::vector<Case> cases = {
        {"three buttons", R"(["N1","Delete?"])", R"({"title":"Files","buttonLabel":"Yes,No,Maybe"})", "Files",
         "Delete?", {"Yes", "No", "Maybe"}},
        {"no options", R"(["N1","Hi"])", nullptr, "Alert", "Hi", {"OK"}},
        {"empty options", R"(["N1","Hi"])", "{}", "Alert", "Hi", {"OK"}},
        {"pieces are not trimmed", R"(["N1","m"])", R"({"buttonLabel":"A, B"})", "Alert", "m", {"A", " B"}},
        {"empty pieces are buttons", R"(["N1","m"])", R"({"buttonLabel":",A,,"})", "Alert", "m", {"", "A", "", ""}},
        {"an empty label is one empty button", R"(["N1","m"])", R"({"buttonLabel":""})", "Alert", "m", {""}},
        {"an empty title stays empty", R"(["N1","m"])", R"({"title":""})", "", "m", {"OK"}},
        {"null options take the defaults", R"(["N1","m"])", R"({"title":null,"buttonLabel":null})", "Alert", "m",
         {"OK"}},
        {"other values show as JSON", R"(["N1",42])", R"({"title":7,"buttonLabel":1.5})", "7", "42", {"1.5"}},
        {"no message", R"(["N1"])", "{}", "Alert", "", {"OK"}},
        {"a null message", R"(["N1",null])", "{}", "Alert", "", {"OK"}},
        {"texts are shown as they are", R"(["N1","it's \"x\"</script>\u2028"])", R"({"title":"%@ %d"})", "%@ %d",
         "it's \"x\"</script>\xE2\x80\xA8", {"OK"}},
    };
    // Each case opens exactly one dialog and closes it again with button 0, so the openCount of 1
    // checked here holds only because the previous case was answered.
    for (const auto& c : cases) {
        perform(*notification, "alert:withDict:", c.arguments, c.options);
        ASSERT_EQ(dialogs().openCount(), 1u) << c.name;
        const auto& shown = *dialogs().top();
        EXPECT_EQ(shown.title, c.title) << c.name;
        EXPECT_EQ(shown.message, c.message) << c.name;
        EXPECT_EQ(shown.buttons, c.buttons) << c.name;
        // Alerts never mark a cancel button and never carry a text field, unlike prompts below.
        EXPECT_EQ(shown.cancelButton, std::nullopt) << c.name;
        EXPECT_EQ(shown.textField, std::nullopt) << c.name;
        // Showing the dialog sends nothing; a script goes out only when a button is pressed.
        EXPECT_TRUE(evaluations().empty()) << c.name << ": the command answers nothing by itself";
        ASSERT_EQ(dialogs().answer(0), std::nullopt);
        // Pressing button 0 just sent the "N1" answer, so clearing here keeps the next case's
        // empty check meaningful.
        view->evaluations.clear();
    }
}

TEST_F(NotificationTest, APressedButtonAnswersItsNumberCountingFromOne)
{
    // Pairs of zero-based button index and the one-based number the page receives, e.g. pressing
    // index 2 ("Maybe") answers 3.
    const std::vector<std::pair<int, int>> presses = {{0, 1}, {1, 2}, {2, 3}};
    for (auto [index, number] : presses) {
        perform(*notification, "alert:withDict:", R"(["Notification1","?"])", R"({"buttonLabel":"Yes,No,Maybe"})");
        ASSERT_EQ(dialogs().answer(index), std::nullopt);
        EXPECT_EQ(evaluations(), std::vector<std::string>{answer("Notification1", number)}) << index;
        view->evaluations.clear();
    }
}

TEST_F(NotificationTest, PromptShowsTheWholeLabelAsItsOneCancelButtonAndAnswersOne)
{
    struct Case {
        const char* options;
        const char* title;
        const char* button;
    };
    // A prompt never splits its label: "Yes,No" stays one button and " A, B " keeps its spaces.
    // That lone button sits at index 0 and is marked as the cancel button.
    const std::vector<Case> cases = {
        {R"({"buttonLabel":"Yes,No"})", "Alert", "Yes,No"},
        {nullptr, "Alert", "OK"},
        {R"({"title":"Note","buttonLabel":" A, B "})", "Note", " A, B "},
    };
    for (const auto& c : cases) {
        perform(*notification, "prompt:withDict:", R"(["P1","Read this"])", c.options);
        ASSERT_EQ(dialogs().openCount(), 1u);
        EXPECT_EQ(dialogs().top()->title, c.title);
        EXPECT_EQ(dialogs().top()->message, "Read this");
        EXPECT_EQ(dialogs().top()->buttons, Buttons{c.button});
        EXPECT_EQ(dialogs().top()->cancelButton, 0);
        EXPECT_EQ(dialogs().top()->textField, std::nullopt);
        ASSERT_EQ(dialogs().answer(0), std::nullopt);
        // Pressing the prompt's only button answers 1, the same number as an alert's first button.
        EXPECT_EQ(evaluations(), std::vector<std::string>{answer("P1", 1)}) << c.button;
        view->evaluations.clear();
    }
}

TEST_F(NotificationTest, EachOpenDialogAnswersItsOwnCallback)
{
    // Three dialogs stack up with different callback ids and button counts, so each answer can be
    // told apart.
    perform(*notification, "alert:withDict:", R"(["A1","first"])", R"({"buttonLabel":"x,y"})");
    perform(*notification, "prompt:withDict:", R"(["P2","second"])");
    perform(*notification, "alert:withDict:", R"(["A3","third"])", R"({"buttonLabel":"x,y,z"})");
    ASSERT_EQ(dialogs().openCount(), 3u);

    // The dialog on top is answered first, as a user would.
    ASSERT_EQ(dialogs().answer(2), std::nullopt);
    ASSERT_EQ(dialogs().answer(0), std::nullopt);
    ASSERT_EQ(dialogs().answer(1), std::nullopt);
    // Answers arrive in the order of pressing. A3 gets index 2 plus one = 3, P2 gets its only
    // button = 1, and A1 gets index 1 plus one = 2.
    EXPECT_EQ(evaluations(), (std::vector<std::string>{answer("A3", 3), answer("P2", 1), answer("A1", 2)}));
}

TEST_F(NotificationTest, ADialogAnsweredAfterThePluginIsGoneAnswersNothing)
{
    perform(*notification, "alert:withDict:", R"(["A1","m"])");
    // Dropping the plugin while its dialog is open; the later press is still accepted but must
    // send no script.
    notification.reset();
    ASSERT_EQ(dialogs().answer(0), std::nullopt);
    EXPECT_TRUE(evaluations().empty());
}

TEST_F(NotificationTest, ADialogWithoutCallbackIdIsShownAndAnswersNothing)
{
    // A missing, null or numeric callback id still shows a dialog, but its press answers nothing.
    for (const char* arguments : {"[]", "[null,\"m\"]", "[7,\"m\"]"}) {
        perform(*notification, "alert:withDict:", arguments);
        ASSERT_EQ(dialogs().answer(0), std::nullopt) << arguments;
    }
    // shown keeps every dialog ever shown, whereas openCount falls back to zero after each press.
    EXPECT_EQ(dialogs().shown.size(), 3u);
    EXPECT_TRUE(evaluations().empty());
}

TEST_F(NotificationTest, VibrateUsesThePagesDurationWithinBoundsAndAnswersNothing)
{
    struct Case {
        const char* arguments;
        std::chrono::milliseconds duration;
    };
    // A missing, zero, negative, string or null duration falls back to kDefaultVibration. 99.6
    // becomes 100 ms, and large values such as 60000 or 1e300 are capped at kLongestVibration.
    const std::vector<Case> cases = {
        {R"(["V"])", ZVNotification::kDefaultVibration},
        {R"(["V",250])", 250ms},
        {R"(["V",99.6])", 100ms},
        {R"(["V",0])", ZVNotification::kDefaultVibration},
        {R"(["V",-5])", ZVNotification::kDefaultVibration},
        {R"(["V","300"])", ZVNotification::kDefaultVibration},
        {R"(["V",null])", ZVNotification::kDefaultVibration},
        {R"(["V",1e300])", ZVNotification::kLongestVibration},
        {R"(["V",60000])", ZVNotification::kLongestVibration},
    };
    for (const auto& c : cases) {
        // Cleared per case so each case sees exactly the one vibration its command caused.
        device.simDialogs.vibrations.clear();
        perform(*notification, "vibrate:withDict:", c.arguments);
        EXPECT_EQ(device.simDialogs.vibrations, std::vector<std::chrono::milliseconds>{c.duration}) << c.arguments;
    }
    EXPECT_TRUE(evaluations().empty());
    // Vibrating opens no dialog and, per the check above, sends no script.
    EXPECT_EQ(dialogs().openCount(), 0u);
}

TEST_F(NotificationTest, TheSimulatedDeviceLogsWhatItShowsAndFeels)
{
    perform(*notification, "alert:withDict:", R"(["A1","Line\n\"two\""])", R"({"title":"T","buttonLabel":"Yes,No"})");
    ASSERT_EQ(dialogs().answer(1), std::nullopt);
    perform(*notification, "vibrate:withDict:", R"(["V",300])");
    // The shown dialog is logged as JSON with keys in the order buttons, message, title and with
    // the newline and quotes escaped. The press is logged with its zero-based index, here 1 for
    // "No".
    EXPECT_EQ(device.recordedLog().lines,
              (std::vector<std::string>{
                  R"(Dialog shown: {"buttons":["Yes","No"],"message":"Line\n\"two\"","title":"T"})",
                  "Dialog answered: button 1",
                  "Vibrate: 300 ms",
              }));
}

TEST_F(NotificationTest, AnsweringAButtonTheDialogDoesNotHaveIsRefused)
{
    perform(*notification, "alert:withDict:", R"(["A1","m"])", R"({"buttonLabel":"a,b"})");
    // A refused press names the button and the count and leaves the dialog open with no script
    // sent; -1 is refused the same way.
    EXPECT_EQ(dialogs().answer(2), std::optional<std::string>("the dialog on top has no button 2 (it has 2)"));
    EXPECT_EQ(dialogs().answer(-1), std::optional<std::string>("the dialog on top has no button -1 (it has 2)"));
    EXPECT_EQ(dialogs().openCount(), 1u);
    EXPECT_TRUE(evaluations().empty());
}

}  // namespace
}  // namespace zarvel
