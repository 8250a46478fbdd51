/*
 * Shows the address book on GTK with libadwaita: a people picker with a search field, a form for a
 * new person, and a person's card that is either read-only or editable. Each screen is a modal
 * Adwaita window with a header bar and a stack of named pages, and GtkContactScreens holds a
 * shared_ptr to every open screen in screens_. Closing a screen calls forget, which defers its
 * destruction to an idle callback, because the close may come from inside one of the screen's own
 * callbacks. The book is opened asynchronously for every load and save, and each callback holds
 * the screen weakly and checks closed_, so an answer that arrives late does nothing. Cancel and
 * the window's close request both go through userClosed, which tells the subclass through
 * cancelled() before closing.
 */
#include "platform/linux/GtkContactScreens.h"

#include <adwaita.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

namespace {

// Default parent when the owner is given none: the active window of the default application, or
// null when that application is not a GtkApplication, in which case no transient parent is set.
GtkWindow* activeApplicationWindow()
{
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

// Case and accents do not matter when the user types a name in the picker's search.
std::string folded(const std::string& text)
{
    // NFD splits an accented letter into its base letter and combining marks, and the loop drops
    // the marks: "É" becomes "E" plus U+0301, keeps "E", and casefolding then gives "e". If
    // normalization fails, for example on invalid UTF-8, the result is empty.
    GCharPtr decomposed(g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFD));
    if (!decomposed)
        return {};
    std::string bare;
    for (const char* c = decomposed.get(); *c; c = g_utf8_next_char(c)) {
        gunichar u = g_utf8_get_char(c);
        if (!g_unichar_ismark(u)) {
            // Six bytes are the most g_unichar_to_utf8 writes for one character.
            char buffer[6];
            bare.append(buffer, static_cast<size_t>(g_unichar_to_utf8(u, buffer)));
        }
    }
    // Queries and stored names both pass through here, so they are compared in the same folded
    // form.
    GCharPtr casefolded(g_utf8_casefold(bare.c_str(), -1));
    return casefolded.get();
}

std::string nameOf(const PersonRecord& person)
{
    // People with no composite name are all shown, and searched, as "No name".
    return person.compositeName().value_or("No name");
}

// "[home-fax]" reads as "home fax"; a custom label as it is.
std::string labelText(const std::optional<std::string>& label)
{
    if (!label)
        return "";
    std::string text = *label;
    // Only a label that starts with '[', ends with ']' and is longer than two characters loses its
    // brackets. Hyphens are replaced in every label, bracketed or not, so "work-cell" also becomes
    // "work cell". With no label the text is empty.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

// An edit the user made on a card, applied to the person when the card is saved.
struct CardEdit {
    // A field of the shown card; apply receives the person as re-read at save time and the text
    // read from this field.
    GtkEditable* field;
    std::function<void(PersonRecord&, const std::string&)> apply;
};

GtkWidget* boxedList()
{
    GtkWidget* list = gtk_list_box_new();
    // Rows only show or take text; in the picker a choice comes through row-activated, not through
    // selection.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    return list;
}

GtkWidget* entryRow(const char* title, const std::string& text, const char* name)
{
    GtkWidget* row = adw_entry_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    gtk_editable_set_text(GTK_EDITABLE(row), text.c_str());
    // The name depends on the property, not on the entry, so every phone field is named "phone"
    // and every email field "email".
    gtk_widget_set_name(row, name);
    return row;
}

void addTextRow(GtkWidget* list, std::vector<CardEdit>* edits, const PersonRecord& person, PersonProperty property,
                const char* title, const char* name)
{
    const std::string* value = person.stringValue(property);
    std::string text = value ? *value : "";
    // Read-only mode: an empty value gets no row at all, and a value is shown as the row title
    // with the property's name as its subtitle.
    if (!edits) {
        if (text.empty())
            return;
        GtkWidget* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), text.c_str());
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), title);
        gtk_list_box_append(GTK_LIST_BOX(list), row);
        return;
    }
    // In edit mode a row appears even for an empty value, so the user can fill it in.
    GtkWidget* row = entryRow(title, text, name);
    gtk_list_box_append(GTK_LIST_BOX(list), row);
    edits->push_back({GTK_EDITABLE(row), [property](PersonRecord& changed, const std::string& typed) {
                          // Clearing a field removes the property instead of storing an empty
                          // string.
                          if (typed.empty())
                              changed.removeValue(property);
                          else
                              changed.setValue(property, typed);
                      }});
}

void addEntryRows(GtkWidget* list, std::vector<CardEdit>* edits, const PersonRecord& person, PersonProperty property,
                  const char* name)
{
    const MultiValue* values = person.multiValue(property);
    // Only multi-string properties give rows; an absent property or one of another kind adds
    // nothing.
    if (!values || values->kind() != PropertyKind::MultiString)
        return;
    for (const auto& entry : values->entries()) {
        const auto& text = std::get<std::string>(entry.value);
        std::string label = labelText(entry.label);
        if (!edits) {
            GtkWidget* row = adw_action_row_new();
            adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), text.c_str());
            adw_action_row_set_subtitle(ADW_ACTION_ROW(row), label.c_str());
            gtk_list_box_append(GTK_LIST_BOX(list), row);
            continue;
        }
        // In edit mode the readable label becomes the field's title, so an entry without a label
        // gets a field with an empty title.
        GtkWidget* row = entryRow(label.c_str(), text, name);
        gtk_list_box_append(GTK_LIST_BOX(list), row);
        // The edit names the entry by its identifier, which stays while the entry exists.
        edits->push_back({GTK_EDITABLE(row),
                          [property, identifier = entry.identifier](PersonRecord& changed, const std::string& typed) {
                              const MultiValue* now = changed.multiValue(property);
                              // The entry is looked up again in the person as the book has it at
                              // save time; if it is gone by then, the edit is dropped.
                              int index = now ? now->indexForIdentifier(identifier) : -1;
                              if (index < 0)
                                  return;
                              // multiValue gives a const view, so the list is copied, changed, and
                              // set back on the person as a whole.
                              MultiValue updated = *now;
                              // Emptying an entry's field removes that entry together with its
                              // label.
                              if (typed.empty())
                                  updated.removeValueAndLabelAtIndex(static_cast<size_t>(index));
                              else
                                  updated.replaceValueAtIndex(static_cast<size_t>(index), typed);
                              changed.setValue(property, updated);
                          }});
    }
}

// A person's card: rows to read, or (with `edits`) fields to change.
GtkWidget* personCard(const PersonRecord& person, std::vector<CardEdit>* edits)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    GtkWidget* title = gtk_label_new(nameOf(person).c_str());
    gtk_widget_add_css_class(title, "title-1");
    gtk_widget_set_name(title, "person-name");
    gtk_box_append(GTK_BOX(box), title);
    GtkWidget* list = boxedList();
    // Rows appear in this order: first and last name, organization, every phone, every email, then
    // the note.
    addTextRow(list, edits, person, PersonProperty::FirstName, "First name", "given-name");
    addTextRow(list, edits, person, PersonProperty::LastName, "Last name", "family-name");
    addTextRow(list, edits, person, PersonProperty::Organization, "Organization", "organization");
    addEntryRows(list, edits, person, PersonProperty::Phone, "phone");
    addEntryRows(list, edits, person, PersonProperty::Email, "email");
    addTextRow(list, edits, person, PersonProperty::Note, "Note", "note");
    gtk_box_append(GTK_BOX(box), list);
    // The whole card scrolls, title included.
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), box);
    gtk_widget_set_vexpand(scrolled, TRUE);
    return scrolled;
}

}  // namespace

// One screen: a window with a header bar, modal to the app's window. It lives until it is
// closed (by the user, or by its owner's delegate); closing it tells no one twice.
class GtkContactScreens::Screen : public std::enable_shared_from_this<Screen> {
public:
    Screen(GtkContactScreens& owner, const char* title) : owner_(owner)
    {
        // Sets up libadwaita before its widgets are made; this runs for every screen.
        adw_init();
        window_ = GTK_WINDOW(adw_window_new());
        gtk_window_set_title(window_, title);
        gtk_window_set_default_size(window_, 360, 560);
        // Modal, and transient for the parent when there is one, so the screen stays above the
        // app's window.
        gtk_window_set_modal(window_, TRUE);
        if (GtkWindow* parent = owner.parent_())
            gtk_window_set_transient_for(window_, parent);
        header_ = adw_header_bar_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), header_);
        stack_ = gtk_stack_new();
        gtk_stack_set_transition_type(GTK_STACK(stack_), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT);
        gtk_widget_set_vexpand(stack_, TRUE);
        gtk_box_append(GTK_BOX(box), stack_);
        adw_window_set_content(ADW_WINDOW(window_), box);
        // The handler id is kept so that close() and the destructor can disconnect it before
        // destroying the window.
        closeHandler_ = g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
        // Every screen gets Cancel at the start of the header, and it takes the same path as the
        // window's close request.
        addButton("Cancel", "cancel", false, [](Screen& self) { self.userClosed(); });
    }
    virtual ~Screen()
    {
        // A screen destroyed without close(), for example together with its owner, still removes
        // its window; a closed one has already done so.
        if (!closed_) {
            g_signal_handler_disconnect(window_, closeHandler_);
            gtk_window_destroy(window_);
        }
    }

    GtkWindow* window() const { return window_; }
    void present() { gtk_window_present(window_); }

    // Takes the window off screen; the screen hears nothing more.
    void close()
    {
        // A second close, such as a delegate dismissing a screen that the user already left, does
        // nothing.
        if (closed_)
            return;
        closed_ = true;
        g_signal_handler_disconnect(window_, closeHandler_);
        gtk_window_destroy(window_);
        // Done last: forget moves the owner's reference into an idle callback, so the object stays
        // valid until this method returns.
        owner_.forget(this);
    }

protected:
    // The user left the screen (Cancel, Escape, the window's close button).
    virtual void cancelled() = 0;

    // pressed is a plain function pointer, so the lambdas passed here cannot capture; it is stored
    // on the button, and onPressed calls it with this screen.
    GtkWidget* addButton(const char* label, const char* name, bool end, void (*pressed)(Screen&))
    {
        GtkWidget* button = gtk_button_new_with_label(label);
        gtk_widget_set_name(button, name);
        g_object_set_data(G_OBJECT(button), "zarvel-pressed", reinterpret_cast<gpointer>(pressed));
        g_signal_connect(button, "clicked", G_CALLBACK(onPressed), this);
        // An end button is highlighted as the suggested action and placed at the end of the
        // header; any other goes at the start.
        if (end) {
            gtk_widget_add_css_class(button, "suggested-action");
            adw_header_bar_pack_end(ADW_HEADER_BAR(header_), button);
        } else {
            adw_header_bar_pack_start(ADW_HEADER_BAR(header_), button);
        }
        return button;
    }
    void showPage(GtkWidget* page, const char* name)
    {
        // Pages are keyed by name, and showing a page under an existing name replaces the old one,
        // so each showCard rebuilds "card".
        if (GtkWidget* old = gtk_stack_get_child_by_name(GTK_STACK(stack_), name))
            gtk_stack_remove(GTK_STACK(stack_), old);
        gtk_stack_add_named(GTK_STACK(stack_), page, name);
        gtk_stack_set_visible_child(GTK_STACK(stack_), page);
    }
    AddressBook& book() { return owner_.book_; }

    // Shows the person's card (with fields to edit and a Save button when editing).
    void showCard(int32_t recordId, bool editing)
    {
        // Both the open callback and saveCard read cardId_, so the card shown last is the one that
        // gets saved.
        cardId_ = recordId;
        // Save is added only once, however many cards the screen shows for editing.
        if (editing && !saveButton_)
            saveButton_ = addButton("Save", "save", true, [](Screen& self) { self.saveCard(); });
        // The weak pointer shows whether the screen still exists before `this` is used; closed_
        // stops a late answer from drawing into a destroyed window.
        book().open([weak = weak_from_this(), this, editing](std::unique_ptr<AddressBookHandle> handle) {
            if (weak.expired() || closed_)
                return;
            auto person = handle ? handle->personWithRecordID(cardId_) : nullptr;
            // The old edits point at the fields of the card being replaced, so they are cleared
            // even when the person can no longer be found.
            edits_.clear();
            if (!person)
                showPage(gtk_label_new("This contact cannot be shown."), "card");
            else
                showPage(personCard(*person, editing ? &edits_ : nullptr), "card");
        });
    }

    // Protected so that subclass callbacks can check it as well.
    bool closed_ = false;

private:
    // Stores what the user typed into the card: each edit on the person as the book has it now.
    void saveCard()
    {
        // The texts are read now, while the fields exist, since the book may answer after the card
        // has been replaced.
        std::vector<std::pair<CardEdit, std::string>> typed;
        for (const auto& edit : edits_)
            typed.emplace_back(edit, gtk_editable_get_text(edit.field));
        book().open([weak = weak_from_this(), this, typed](std::unique_ptr<AddressBookHandle> opened) {
            // Shared so that the save callback keeps the handle alive until the save answers.
            std::shared_ptr<AddressBookHandle> handle(std::move(opened));
            auto person = handle ? handle->personWithRecordID(cardId_) : nullptr;
            // Only destruction stops the save, not closing: a screen that is closed but not yet
            // freed still stores the edits. A record that can no longer be found is skipped
            // without telling the user.
            if (weak.expired() || !person)
                return;
            // Each edit applies to the person as the book has it now, so fields that no edit
            // touches keep their current values.
            for (const auto& [edit, text] : typed)
                edit.apply(*person, text);
            handle->save([weak, this, handle](bool saved) {
                // The only feedback is the window's title.
                if (!weak.expired() && !closed_)
                    gtk_window_set_title(window_, saved ? "Contact saved" : "Contact not saved");
            });
        });
    }

    void userClosed()
    {
        // Keeps the screen alive through cancelled() and close(), whatever the subclass or its
        // delegate drops.
        auto keep = shared_from_this();
        // The subclass hears of it first, while the window is still open, and then the window
        // closes.
        cancelled();
        close();
    }
    static gboolean onCloseRequest(GtkWindow*, gpointer self)
    {
        static_cast<Screen*>(self)->userClosed();
        // TRUE stops GTK's default close; close() destroys the window instead.
        return TRUE;
    }
    static void onPressed(GtkButton* button, gpointer self)
    {
        // The function pointer that addButton stored on this button.
        auto pressed = reinterpret_cast<void (*)(Screen&)>(g_object_get_data(G_OBJECT(button), "zarvel-pressed"));
        pressed(*static_cast<Screen*>(self));
    }

    GtkContactScreens& owner_;
    GtkWindow* window_ = nullptr;
    GtkWidget* header_ = nullptr;
    GtkWidget* stack_ = nullptr;
    gulong closeHandler_ = 0;
    // Null until a card is shown for editing.
    GtkWidget* saveButton_ = nullptr;
    // -1 until showCard is called.
    int32_t cardId_ = -1;
    // The fields of the card on show and how each one changes the person.
    std::vector<CardEdit> edits_;
};

namespace {

using Screen = GtkContactScreens::Screen;

// A person's card on its own: read-only, or with its fields to edit and a Save button.
class CardScreen : public Screen {
public:
    CardScreen(GtkContactScreens& owner, int32_t recordId, bool allowsEditing)
        : Screen(owner, "Contact"), recordId_(recordId), allowsEditing_(allowsEditing)
    {
    }
    // Once the screen is owned (its callbacks hold it weakly).
    void load() { showCard(recordId_, allowsEditing_); }

private:
    // Leaving a card reports to no one.
    void cancelled() override {}

    int32_t recordId_;
    bool allowsEditing_;
};

// A new person: a few fields and Save; the form stores the person itself.
class FormScreen : public Screen {
public:
    FormScreen(GtkContactScreens& owner, ContactScreens::NewPersonHandler completed)
        : Screen(owner, "New Contact"), completed_(std::move(completed))
    {
        addButton("Save", "save", true, [](Screen& self) { static_cast<FormScreen&>(self).save(); });
        GtkWidget* list = boxedList();
        // The order of these rows sets the field indices that typedPerson reads: 0 first name, 1
        // last name, 2 organization, 3 phone, 4 email.
        for (auto [title, name] : {std::pair{"First name", "given-name"},
                                   {"Last name", "family-name"},
                                   {"Organization", "organization"},
                                   {"Phone", "phone"},
                                   {"Email", "email"}}) {
            GtkWidget* row = entryRow(title, "", name);
            fields_.push_back(GTK_EDITABLE(row));
            gtk_list_box_append(GTK_LIST_BOX(list), row);
        }
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        for (auto setMargin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                               gtk_widget_set_margin_end})
            setMargin(box, 12);
        gtk_box_append(GTK_BOX(box), list);
        showPage(box, "form");
    }

private:
    void cancelled() override { finish(std::nullopt); }
    void finish(std::optional<int32_t> recordId)
    {
        // std::exchange empties completed_ before the call, so a cancel after a save, or a second
        // save, cannot report twice.
        if (auto completed = std::exchange(completed_, nullptr))
            completed(recordId);
    }
    PersonRecord typedPerson() const
    {
        PersonRecord person;
        auto text = [this](size_t field) { return std::string(gtk_editable_get_text(fields_[field])); };
        for (auto [field, property] : {std::pair{0u, PersonProperty::FirstName},
                                       {1u, PersonProperty::LastName},
                                       {2u, PersonProperty::Organization}}) {
            // Empty fields are left out, so a form saved with nothing typed adds a person with no
            // values.
            if (!text(field).empty())
                person.setValue(property, text(field));
        }
        // A phone is stored as a one-entry list labelled mobile, and an email as one labelled
        // home.
        for (auto [field, property, label] : {std::tuple{3u, PersonProperty::Phone, labels::kMobile},
                                              std::tuple{4u, PersonProperty::Email, labels::kHome}}) {
            if (text(field).empty())
                continue;
            MultiValue values(PropertyKind::MultiString);
            values.addValueAndLabel(text(field), std::string(label));
            person.setValue(property, values);
        }
        return person;
    }
    void save()
    {
        // Read while the fields still exist; shared so that both callbacks can hold it.
        auto person = std::make_shared<PersonRecord>(typedPerson());
        book().open([weak = weak_from_this(), this, person](std::unique_ptr<AddressBookHandle> opened) {
            std::shared_ptr<AddressBookHandle> handle(std::move(opened));
            if (weak.expired() || closed_)
                return;
            // With no book, or a record the book refuses, the caller hears nullopt and the form
            // closes; what was typed is lost.
            if (!handle || !handle->addRecord(person)) {
                finish(std::nullopt);
                close();
                return;
            }
            handle->save([weak, this, handle, person](bool saved) {
                if (weak.expired() || closed_)
                    return;
                // The record id is read only after the save has answered; a failed save reports
                // nullopt.
                finish(saved ? std::optional<int32_t>(person->recordId()) : std::nullopt);
                close();
            });
        });
    }

    ContactScreens::NewPersonHandler completed_;
    std::vector<GtkEditable*> fields_;
};

// The people of the book in a list with a search field; a person's card can be pushed
// over the list.
class PickerScreen : public Screen, public PeoplePickerScreen {
public:
    // Through its PeoplePickerScreen side the delegate can push a card or dismiss the picker.
    PickerScreen(GtkContactScreens& owner, std::shared_ptr<PeoplePickerDelegate> delegate)
        : Screen(owner, "Choose a Contact"), delegate_(std::move(delegate))
    {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        for (auto setMargin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                               gtk_widget_set_margin_end})
            setMargin(box, 12);
        search_ = gtk_search_entry_new();
        gtk_widget_set_name(search_, "search");
        gtk_box_append(GTK_BOX(box), search_);
        list_ = boxedList();
        gtk_widget_set_name(list_, "people");
        // The filter is run on each row; search-changed invalidates it, so every row is tested
        // again against the new text.
        gtk_list_box_set_filter_func(GTK_LIST_BOX(list_), matchesSearch, this, nullptr);
        g_signal_connect(list_, "row-activated", G_CALLBACK(onRowActivated), this);
        g_signal_connect_swapped(search_, "search-changed", G_CALLBACK(gtk_list_box_invalidate_filter), list_);
        GtkWidget* scrolled = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list_);
        gtk_widget_set_vexpand(scrolled, TRUE);
        gtk_box_append(GTK_BOX(box), scrolled);
        showPage(box, "people");
    }
    void load()
    {
        // Each person row carries its record id for activation and its folded name for the filter,
        // both as object data.
        book().open([weak = weak_from_this(), this](std::unique_ptr<AddressBookHandle> handle) {
            if (weak.expired() || closed_)
                return;
            if (!handle) {
                // When the book cannot be opened, the empty list shows this message.
                gtk_list_box_set_placeholder(GTK_LIST_BOX(list_), gtk_label_new("The address book cannot be reached."));
                return;
            }
            for (const auto& person : handle->allPeople()) {
                GtkWidget* row = adw_action_row_new();
                adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), nameOf(*person).c_str());
                gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), TRUE);
                g_object_set_data(G_OBJECT(row), "zarvel-record-id", GINT_TO_POINTER(person->recordId()));
                // The name is folded once per row here, and g_free frees the copy together with
                // the row.
                g_object_set_data_full(G_OBJECT(row), "zarvel-folded-name", g_strdup(folded(nameOf(*person)).c_str()),
                                       g_free);
                gtk_list_box_append(GTK_LIST_BOX(list_), row);
            }
        });
    }

    // The card replaces the people list on the picker's own stack and gains Save when editing is
    // allowed.
    void pushPersonCard(int32_t recordId, bool allowsEditing) override { showCard(recordId, allowsEditing); }
    void dismiss() override { close(); }

private:
    // The delegate is told of the cancel and given the picker itself.
    void cancelled() override { delegate_->peoplePickerDidCancel(*this); }
    static gboolean matchesSearch(GtkListBoxRow* row, gpointer self)
    {
        auto* picker = static_cast<PickerScreen*>(self);
        // Folded again on every call, once for each row per search change; "Jos" folds to "jos",
        // which is found in "jose", the folded form of "José".
        std::string query = folded(gtk_editable_get_text(GTK_EDITABLE(picker->search_)));
        auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "zarvel-folded-name"));
        // An empty query shows every row; otherwise a row with no folded name is hidden.
        return query.empty() || (name && std::string(name).find(query) != std::string::npos);
    }
    static void onRowActivated(GtkListBox*, GtkListBoxRow* row, gpointer self)
    {
        auto* picker = static_cast<PickerScreen*>(self);
        // Keeps the picker alive while the delegate runs, since the delegate may dismiss it.
        auto keep = picker->shared_from_this();
        int32_t recordId = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), "zarvel-record-id"));
        // Whatever the delegate answers, it decides what happens next (a card, or dismissal).
        picker->delegate_->shouldContinueAfterSelectingPerson(*picker, recordId);
    }

    std::shared_ptr<PeoplePickerDelegate> delegate_;
    GtkWidget* search_ = nullptr;
    GtkWidget* list_ = nullptr;
};

}  // namespace

// With no parent function, each screen goes over whatever window is active in the application when
// that screen is made.
GtkContactScreens::GtkContactScreens(AddressBook& book, ParentWindow parent)
    : book_(book), parent_(parent ? std::move(parent) : ParentWindow(activeApplicationWindow))
{
}

GtkContactScreens::~GtkContactScreens() = default;

void GtkContactScreens::presentPeoplePicker(std::shared_ptr<PeoplePickerDelegate> delegate)
{
    auto picker = std::make_shared<PickerScreen>(*this, std::move(delegate));
    // Held in screens_ before load, so the screen lives until the book answers and the weak
    // pointer in the callback stays valid.
    screens_.push_back(picker);
    picker->load();
    picker->present();
}

void GtkContactScreens::presentNewPersonForm(NewPersonHandler completed)
{
    auto form = std::make_shared<FormScreen>(*this, std::move(completed));
    screens_.push_back(form);
    form->present();
}

void GtkContactScreens::presentPersonCard(int32_t recordId, bool allowsEditing)
{
    auto card = std::make_shared<CardScreen>(*this, recordId, allowsEditing);
    screens_.push_back(card);
    card->load();
    card->present();
}

std::vector<GtkWindow*> GtkContactScreens::windows() const
{
    // One window for each screen still held, in the order the screens were presented.
    std::vector<GtkWindow*> windows;
    for (const auto& screen : screens_)
        windows.push_back(screen->window());
    return windows;
}

void GtkContactScreens::forget(Screen* screen)
{
    auto found = std::find_if(screens_.begin(), screens_.end(), [screen](const auto& s) { return s.get() == screen; });
    // A screen that is unknown or already forgotten is ignored.
    if (found == screens_.end())
        return;
    // The screen may be inside one of its own callbacks: it goes when the main loop is idle.
    auto* leaving = new std::shared_ptr<Screen>(std::move(*found));
    screens_.erase(found);
    // Dropping the last shared_ptr here could run ~Screen while one of its own methods is still on
    // the stack, so a heap copy is deleted when the main loop is next idle.
    g_idle_add_once([](gpointer data) { delete static_cast<std::shared_ptr<Screen>*>(data); }, leaving);
}

}  // namespace zarvel::platform::linux_backend
