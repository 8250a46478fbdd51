#pragma once

#include <memory>

#include "platform/AddressBook.h"
#include "platform/Log.h"

namespace zarvel::platform::linux_backend {

class LinuxDevice;

// The address book of a machine where none can be reached: opening it fails (the plugin
// answers the page with its errors), and its screens close at once as if the user had
// cancelled them. Nothing waits and nothing pretends to have stored anything.
class UnreachableAddressBook : public AddressBook, public ContactScreens {
public:
    explicit UnreachableAddressBook(LinuxDevice& device);

    void open(OpenHandler opened) override
    {
        log_.write("Address book: no address book service is available");
        opened(nullptr);
    }
    ContactScreens& screens() override { return *this; }

    void presentPeoplePicker(std::shared_ptr<PeoplePickerDelegate> delegate) override
    {
        ClosedPicker picker;
        delegate->peoplePickerDidCancel(picker);
    }
    void presentNewPersonForm(NewPersonHandler completed) override { completed(std::nullopt); }
    void presentPersonCard(int32_t, bool) override {}

private:
    class ClosedPicker : public PeoplePickerScreen {
    public:
        void pushPersonCard(int32_t, bool) override {}
        void dismiss() override {}
    };

    Log& log_;
};

}  // namespace zarvel::platform::linux_backend
