#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/AddressBook.h"

namespace zarvel::platform::linux_backend {

// The address book's screens as libadwaita windows, modal to the app's window: a people
// picker (a searchable list), a new-person form and a person card (read-only, or with
// fields to edit and a Save button). They read and store through the address book itself.
class GtkContactScreens : public ContactScreens {
public:
    // The window the screens are modal to; by default the application's active window.
    using ParentWindow = std::function<GtkWindow*()>;

    explicit GtkContactScreens(AddressBook& book, ParentWindow parent = {});
    ~GtkContactScreens() override;
    GtkContactScreens(const GtkContactScreens&) = delete;
    GtkContactScreens& operator=(const GtkContactScreens&) = delete;

    void presentPeoplePicker(std::shared_ptr<PeoplePickerDelegate> delegate) override;
    void presentNewPersonForm(NewPersonHandler completed) override;
    void presentPersonCard(int32_t recordId, bool allowsEditing) override;

    // The screens' windows on screen now, oldest first (tests drive them).
    std::vector<GtkWindow*> windows() const;

    class Screen;

private:
    friend class Screen;
    void forget(Screen* screen);

    AddressBook& book_;
    ParentWindow parent_;
    std::vector<std::shared_ptr<Screen>> screens_;
};

}  // namespace zarvel::platform::linux_backend
