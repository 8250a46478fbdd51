/*
 * Drives the contacts plugin's picker, person card and new-contact form as real GTK windows on the
 * virtual display, over a private Evolution Data Server. Each test seeds people into the book,
 * performs a plugin action, then acts as a user would by setting text in named widgets and
 * emitting their signals. It reads the answer from the page's evaluations and, where something was
 * saved, reopens the book to check the stored record. Widgets are found by their widget name, so
 * the screens' names such as "people", "search", "phone" and "save" are what these tests depend
 * on.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/WindowPicture.h"
#include "integration/contacts/EdsSession.h"
#include "integration/device/DeviceTestSupport.h"
#include "platform/linux/EdsAddressBook.h"
#include "plugins/contacts/ZVContacts.h"

namespace zarvel {
namespace {

using platform::MultiValue;
using platform::PersonProperty;
using platform::PersonRecord;
using platform::PropertyKind;
using platform::linux_backend::EdsAddressBook;
using platform::linux_backend::GtkContactScreens;

// Every test of this program talks to its own Evolution Data Server on a private bus; the
// screens come up on a virtual display.
::testing::Environment* const edsSession =
    ::testing::AddGlobalTestEnvironment(new test_support::EdsSessionEnvironment(/*withDisplay=*/true));

// Depth-first search in child order: the widget itself is checked before its children, so the
// first match in that order wins; a null widget yields null.
GtkWidget* findNamed(GtkWidget* widget, const char* name)
{
    if (!widget)
        return nullptr;
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Walks rows by index until the list box returns no row, keeping only rows still child-visible; a
// list box filter hides rows that way rather than removing them, so this count shows what the
// search let through.
std::vector<GtkListBoxRow*> shownRows(GtkWidget* list)
{
    std::vector<GtkListBoxRow*> rows;
    for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i); ++i) {
        if (gtk_widget_get_child_visible(GTK_WIDGET(row)))
            rows.push_back(row);
    }
    return rows;
}

class ContactScreensTest : public test_support::LinuxPluginTest {
protected:
    EdsAddressBook& book() { return device().area<EdsAddressBook>(); }
    GtkContactScreens& screens() { return static_cast<GtkContactScreens&>(book().screens()); }

    // Returns the newest screen window, or null when none came up; the EXPECT records the failure,
    // and callers then ASSERT on the pointer.
    GtkWindow* waitForScreen()
    {
        EXPECT_TRUE(test_support::waitFor([&] { return !screens().windows().empty(); })) << "no screen came up";
        return screens().windows().empty() ? nullptr : screens().windows().back();
    }

    // Stores the phone as mobile and the same phone with "0" appended as work, so "555 300" gives
    // "555 300" and "555 3000"; the id is read after the book is saved.
    int32_t addPerson(const std::string& given, const std::string& family, const std::string& phone)
    {
        auto handle = test_support::openBook(book());
        auto person = std::make_shared<PersonRecord>();
        person->setValue(PersonProperty::FirstName, given);
        person->setValue(PersonProperty::LastName, family);
        MultiValue phones(PropertyKind::MultiString);
        phones.addValueAndLabel(phone, std::string(platform::labels::kMobile));
        phones.addValueAndLabel(phone + "0", std::string(platform::labels::kWork));
        person->setValue(PersonProperty::Phone, phones);
        handle->addRecord(person);
        EXPECT_TRUE(test_support::saveBook(*handle));
        return person->recordId();
    }

    // A picture of the screen for the record of the run; it must show something.
    void takePicture(GtkWindow* window, const std::string& name)
    {
        std::filesystem::create_directories(ZARVEL_SCREENSHOT_DIR);
        std::string path = std::string(ZARVEL_SCREENSHOT_DIR) + "/" + name + ".png";
        // The wait's result is not checked; the file size expectation below still fails a picture
        // that is close to empty.
        test_support::waitFor([&] { return cli::widgetDrawsSomething(gtk_window_get_child(window)); });
        auto problem = cli::saveWindowPicture(window, path);
        EXPECT_FALSE(problem) << *problem;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }

    // Waits up to 20 seconds for one evaluation beyond the count seen before the action, and
    // parses the last one; gives an empty Value when nothing came.
    Value answerOf(size_t seen)
    {
        EXPECT_TRUE(waitForEvaluations(seen + 1, std::chrono::seconds(20)));
        return evaluations().size() > seen ? callbackResult(evaluations().back()) : Value();
    }
};

TEST_F(ContactScreensTest, PickerFindsPeopleByFoldedNameAndAnswersThePickedOne)
{
    int32_t jurgen = addPerson("Jürgen", "Weiß", "555 100");
    addPerson("Ann", "Lee", "555 200");
    auto contacts = make<ZVContacts>();
    perform(*contacts, "chooseContact:withDict:", R"(["P1"])", "null");
    GtkWindow* picker = waitForScreen();
    ASSERT_TRUE(picker);
    GtkWidget* list = findNamed(GTK_WIDGET(picker), "people");
    ASSERT_TRUE(list);
    ASSERT_TRUE(test_support::waitFor([&] { return shownRows(list).size() >= 2; }));
    takePicture(picker, "people-picker");

    // Searching "jurgen weiss" must match "Jürgen Weiß" only, so the search folds ü to u and ß to
    // ss before comparing.
    gtk_editable_set_text(GTK_EDITABLE(findNamed(GTK_WIDGET(picker), "search")), "jurgen weiss");
    ASSERT_TRUE(test_support::waitFor([&] { return shownRows(list).size() == 1; }));
    takePicture(picker, "people-picker-search");
    size_t seen = evaluations().size();
    // Emitting row-activated on the first shown row stands in for the user choosing it.
    g_signal_emit_by_name(list, "row-activated", shownRows(list)[0]);
    EXPECT_EQ(answerOf(seen)["message"], jurgen);
    // After answering, the picker window is gone.
    EXPECT_TRUE(test_support::waitFor([&] { return screens().windows().empty(); }));
}

TEST_F(ContactScreensTest, PickerWithEditingOpensTheCardAndAnswersWhenTheUserLeaves)
{
    int32_t ann = addPerson("Annika", "Berg", "555 300");
    auto contacts = make<ZVContacts>();
    perform(*contacts, "chooseContact:withDict:", R"(["P2"])", R"({"allowsEditing": "true"})");
    GtkWindow* picker = waitForScreen();
    ASSERT_TRUE(picker);
    GtkWidget* list = findNamed(GTK_WIDGET(picker), "people");
    gtk_editable_set_text(GTK_EDITABLE(findNamed(GTK_WIDGET(picker), "search")), "annika");
    ASSERT_TRUE(test_support::waitFor([&] { return shownRows(list).size() == 1; }));
    size_t seen = evaluations().size();
    g_signal_emit_by_name(list, "row-activated", shownRows(list)[0]);
    // With editing allowed, the card replaces the list in the same picker window, so the phone
    // field appears there.
    ASSERT_TRUE(test_support::waitFor([&] { return findNamed(GTK_WIDGET(picker), "phone") != nullptr; }));
    takePicture(picker, "person-card-editing");
    // With editing, the picker holds its answer until the user leaves, not when the row is picked.
    EXPECT_EQ(evaluations().size(), seen) << "the picker answered before the user left it";

    // The user changes the first phone, saves, and leaves the picker.
    gtk_editable_set_text(GTK_EDITABLE(findNamed(GTK_WIDGET(picker), "phone")), "555 399");
    g_signal_emit_by_name(findNamed(GTK_WIDGET(picker), "save"), "clicked");
    // The window title turning to "Contact saved" is the sign the save finished, so leaving only
    // happens after that.
    ASSERT_TRUE(test_support::waitFor([&] { return g_strcmp0(gtk_window_get_title(picker), "Contact saved") == 0; }));
    g_signal_emit_by_name(findNamed(GTK_WIDGET(picker), "cancel"), "clicked");
    EXPECT_EQ(answerOf(seen)["message"], ann);

    auto stored = test_support::openBook(book())->personWithRecordID(ann);
    ASSERT_TRUE(stored);
    const MultiValue* phones = stored->multiValue(PersonProperty::Phone);
    ASSERT_TRUE(phones);
    // Only the first phone was edited; the work phone must keep its seeded value.
    EXPECT_EQ(std::get<std::string>(phones->at(0).value), "555 399");
    EXPECT_EQ(std::get<std::string>(phones->at(1).value), "555 3000");
}

TEST_F(ContactScreensTest, NewContactFormStoresThePersonAndAnswersItsId)
{
    auto contacts = make<ZVContacts>();
    perform(*contacts, "newContact:withDict:", R"(["N1"])", "null");
    GtkWindow* form = waitForScreen();
    ASSERT_TRUE(form);
    gtk_editable_set_text(GTK_EDITABLE(findNamed(GTK_WIDGET(form), "given-name")), "Zoë");
    gtk_editable_set_text(GTK_EDITABLE(findNamed(GTK_WIDGET(form), "phone")), "777");
    takePicture(form, "new-contact-form");
    size_t seen = evaluations().size();
    g_signal_emit_by_name(findNamed(GTK_WIDGET(form), "save"), "clicked");
    Value answer = answerOf(seen);
    // A saved form answers the new person's record id as an integer.
    ASSERT_TRUE(answer["message"].is_number_integer());
    auto stored = test_support::openBook(book())->personWithRecordID(answer["message"].get<int32_t>());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->stringValue(PersonProperty::FirstName), "Zoë");
    EXPECT_EQ(std::get<std::string>(stored->multiValue(PersonProperty::Phone)->at(0).value), "777");

    perform(*contacts, "newContact:withDict:", R"(["N2"])", "null");
    form = waitForScreen();
    ASSERT_TRUE(form);
    seen = evaluations().size();
    // Closing a second form without saving answers -1.
    gtk_window_close(form);
    EXPECT_EQ(answerOf(seen)["message"], -1);
}

TEST_F(ContactScreensTest, PersonCardShowsThePersonReadOnly)
{
    int32_t id = addPerson("Mei", "Chen", "555 400");
    auto contacts = make<ZVContacts>();
    size_t seen = evaluations().size();
    // displayContact takes the callback id and the record id as its arguments.
    perform(*contacts, "displayContact:withDict:", ("[\"D1\", " + std::to_string(id) + "]").c_str(), "null");
    GtkWindow* card = waitForScreen();
    ASSERT_TRUE(card);
    ASSERT_TRUE(test_support::waitFor([&] {
        GtkWidget* name = findNamed(GTK_WIDGET(card), "person-name");
        return name && g_strcmp0(gtk_label_get_text(GTK_LABEL(name)), "Mei Chen") == 0;
    }));
    EXPECT_FALSE(findNamed(GTK_WIDGET(card), "phone")) << "a read-only card has no fields to edit";
    EXPECT_FALSE(findNamed(GTK_WIDGET(card), "save"));
    takePicture(card, "person-card");
    gtk_window_close(card);
    EXPECT_TRUE(test_support::waitFor([&] { return screens().windows().empty(); }));
    // Showing and closing the card leaves the evaluation count where it was before the call.
    EXPECT_EQ(evaluations().size(), seen) << "displayContact answers nothing when the card is shown";
}

}  // namespace
}  // namespace zarvel
