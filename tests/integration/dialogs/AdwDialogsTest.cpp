/*
 * Tests AdwDialogs' libadwaita message dialogs on the virtual display: heading, body, button
 * order, modality, the answered button, closing with and without a cancel button, and prompt text.
 * It also runs the ZVNotification plugin end to end, and FeedbackVibrator against feedbackd on the
 * private bus. Dialogs are found among GTK's toplevels by openDialogs and clicked through
 * AdwDialogs::findButton. TearDown destroys whatever is left, so one test's dialogs never count in
 * the next.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include "integration/device/DeviceTestSupport.h"
#include "platform/linux/AdwDialogs.h"
#include "platform/linux/FeedbackVibrator.h"
#include "plugins/dialogs/ZVNotification.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using platform::DialogAnswer;
using platform::DialogRequest;
using platform::linux_backend::AdwDialogs;
using test_support::runFor;
using test_support::runUntil;

// The message dialogs on the screen now.
std::vector<GtkWindow*> openDialogs()
{
    std::vector<GtkWindow*> found;
    // The list model belongs to GTK; g_list_model_get_item returns a new reference, hence the
    // unref below.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        // Only visible message dialogs count, so one that has hidden or closed drops out.
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            found.push_back(window);
        g_object_unref(window);
    }
    return found;
}

// Waits until the one dialog is mapped and clicks its button, as the pointer would.
bool click(GtkWindow* dialog, int button)
{
    // findButton gives null until the dialog's buttons exist; this waits up to five seconds for
    // them.
    if (!runUntil([&] { return AdwDialogs::findButton(dialog, button) != nullptr; }))
        return false;
    // Emitting "clicked" skips pointer events but runs the same handlers a real click would.
    g_signal_emit_by_name(AdwDialogs::findButton(dialog, button), "clicked");
    return true;
}

class AdwDialogsTest : public test_support::LinuxPluginTest {
protected:
    void TearDown() override
    {
        // Dialogs first, then the window they are modal to.
        for (GtkWindow* dialog : openDialogs())
            gtk_window_destroy(dialog);
        if (appWindow_)
            gtk_window_destroy(appWindow_);
    }

    // The app's window, which dialogs are modal to.
    GtkWindow* appWindow()
    {
        // Created and presented on first use only, once per test.
        if (!appWindow_) {
            appWindow_ = GTK_WINDOW(gtk_window_new());
            gtk_window_present(appWindow_);
        }
        return appWindow_;
    }

    GtkWindow* appWindow_ = nullptr;
};

TEST_F(AdwDialogsTest, ADialogShowsTheButtonsInOrderModalToTheWindowAndAnswersTheClickedOne)
{
    std::vector<int> answers;
    // The fields are heading, body and button titles, then the cancel index and the prompt's
    // default text, both absent here.
    DialogRequest request{"Files", "Delete it?", {"Yes", "No", "Maybe"}, std::nullopt, std::nullopt};
    GtkWindow* dialog = AdwDialogs::showDialog(
        request, [&](const DialogAnswer& answer) { answers.push_back(answer.button); }, appWindow());
    EXPECT_EQ(gtk_window_get_transient_for(dialog), appWindow());
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(dialog)), "Files");
    EXPECT_STREQ(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(dialog)), "Delete it?");
    // Response ids are the button indices as strings, in the request's order.
    for (auto [index, label] : {std::pair{0, "Yes"}, {1, "No"}, {2, "Maybe"}})
        EXPECT_STREQ(adw_message_dialog_get_response_label(ADW_MESSAGE_DIALOG(dialog), std::to_string(index).c_str()),
                     label);

    ASSERT_TRUE(click(dialog, 1));
    EXPECT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_TRUE(runUntil([&] { return openDialogs().empty(); })) << "the dialog closes itself";
}

TEST_F(AdwDialogsTest, ClosingWithoutAButtonCountsAsTheCancelButtonOrIsRefusedWithoutOne)
{
    std::vector<int> answers;
    auto record = [&](const DialogAnswer& answer) { answers.push_back(answer.button); };
    // No cancel index, so closing must be refused: no answer, and the dialog stays open.
    GtkWindow* mustChoose =
        AdwDialogs::showDialog({"", "Choose", {"A", "B"}, std::nullopt, std::nullopt}, record, appWindow());
    // Waits for mapping so the close acts on a dialog already shown.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(mustChoose)); }));
    gtk_window_close(mustChoose);
    runFor(100ms);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(openDialogs().size(), 1u);
    // Destroyed by hand because it refused to close.
    gtk_window_destroy(mustChoose);

    GtkWindow* cancellable =
        AdwDialogs::showDialog({"", "Sure?", {"Cancel", "OK"}, 0, std::nullopt}, record, appWindow());
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(cancellable)); }));
    gtk_window_close(cancellable);
    EXPECT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{0});
}

TEST_F(AdwDialogsTest, ButtonTitlesAreShownAsTheyAreAndAPromptReturnsItsText)
{
    std::vector<DialogAnswer> answers;
    // "_x_" checks that underlines are not mnemonics; the two empty titles must still become two
    // distinct buttons.
    GtkWindow* dialog = AdwDialogs::showDialog({"", "Name?", {"_x_", "", ""}, 0, "Ann"},
                                               [&](const DialogAnswer& answer) { answers.push_back(answer); },
                                               appWindow());
    // Underlines are not mnemonics here, and two empty titles are still two buttons.
    ASSERT_TRUE(runUntil([&] { return AdwDialogs::findButton(dialog, 2) != nullptr; }));
    EXPECT_NE(AdwDialogs::findButton(dialog, 1), AdwDialogs::findButton(dialog, 2));
    GtkWidget* first = AdwDialogs::findButton(dialog, 0);
    ASSERT_NE(first, nullptr);
    GtkWidget* label = gtk_button_get_child(GTK_BUTTON(first));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "_x_");

    // The prompt's field is the dialog's extra child, prefilled with the default text; the answer
    // carries what it holds at the click.
    GtkWidget* field = adw_message_dialog_get_extra_child(ADW_MESSAGE_DIALOG(dialog));
    ASSERT_TRUE(GTK_IS_EDITABLE(field));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "Ann");
    gtk_editable_set_text(GTK_EDITABLE(field), "Zed");
    ASSERT_TRUE(click(dialog, 2));
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].button, 2);
    EXPECT_EQ(answers[0].text, "Zed");
}

TEST_F(AdwDialogsTest, TheNotificationPluginAnswersTheClickOnTheRealDialog)
{
    auto notification = make<ZVNotification>();
    // The alert's buttonLabel is split at commas into three buttons, while the prompt's "A,B"
    // stays one label, as the check below shows.
    perform(*notification, "alert:withDict:", R"(["Notification1","Delete?"])", R"({"buttonLabel":"Yes,No,Maybe"})");
    perform(*notification, "prompt:withDict:", R"(["Notification2","Done."])", R"({"title":"T","buttonLabel":"A,B"})");
    auto dialogs = openDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    GtkWindow* alert = nullptr;
    GtkWindow* prompt = nullptr;
    for (GtkWindow* dialog : dialogs)
        (g_strcmp0(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(dialog)), "Delete?") == 0 ? alert : prompt) = dialog;
    ASSERT_TRUE(alert && prompt);
    // With no title given, the alert's heading is "Alert".
    EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(alert)), "Alert");
    EXPECT_STREQ(adw_message_dialog_get_response_label(ADW_MESSAGE_DIALOG(prompt), "0"), "A,B");

    // The prompt is clicked first, so its callback is evaluated first. The message is the button
    // index plus one: index 0 gives 1 and index 1 gives 2.
    ASSERT_TRUE(click(prompt, 0));
    ASSERT_TRUE(click(alert, 1));
    ASSERT_TRUE(waitForEvaluations(2));
    EXPECT_EQ(evaluations(),
              (std::vector<std::string>{
                  R"(Zarvel.callbackSuccess('Notification2',{"status":1,"message":1,"keepCallback":false});)",
                  R"(Zarvel.callbackSuccess('Notification1',{"status":1,"message":2,"keepCallback":false});)",
              }));
}

TEST(FeedbackVibratorTest, VibrationReachesFeedbackd)
{
    // Skipped without the feedbackd binary, since the bus has nothing to start.
    if (!g_file_test("/usr/libexec/feedbackd", G_FILE_TEST_IS_EXECUTABLE))
        GTEST_SKIP() << "feedbackd is not installed (apt-get install feedbackd)";
    // The private bus starts feedbackd on the first call, as a desktop session bus does.
    platform::linux_backend::FeedbackVibrator vibrator("com.example.vibrate");
    vibrator.vibrate(200ms);
    // Up to ten seconds, since the first call waits for the bus to start feedbackd;
    // triggersFinished counts finished trigger calls.
    ASSERT_TRUE(runUntil([&] { return vibrator.triggersFinished() == 1; }, 10s));
    EXPECT_TRUE(vibrator.lastTriggerAccepted());
    // Ended at its time, well before the event's own ten seconds; a second one replaces it.
    runFor(300ms);
    // Sent after the first has ended; the count reaching 2 shows the second trigger finished too.
    vibrator.vibrate(100ms);
    ASSERT_TRUE(runUntil([&] { return vibrator.triggersFinished() == 2; }));
    EXPECT_TRUE(vibrator.lastTriggerAccepted());
}

}  // namespace
}  // namespace zarvel
