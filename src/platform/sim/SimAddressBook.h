#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AddressBook.h"
#include "platform/Log.h"

namespace zarvel::platform::sim {
class SimDevice;
}

namespace zarvel::platform::sim {

// An address book in memory: ids count up from 1 and are never reused, a save is one
// step. Its screens are seen by no one: each one shown is logged and waits for a test (or a
// scripted event) to pick, cancel or fill it in.
class SimAddressBook : public AddressBook, public ContactScreens {
public:
    explicit SimAddressBook(SimDevice& device);

    using AddressBook::open;
    void open(OpenHandler opened) override;
    ContactScreens& screens() override { return *this; }

    void presentPeoplePicker(std::shared_ptr<PeoplePickerDelegate> delegate) override;
    void presentNewPersonForm(NewPersonHandler completed) override;
    void presentPersonCard(int32_t recordId, bool allowsEditing) override;

    // Stores every person of a text of vCards, in order; answers how many.
    size_t seed(std::string_view vCards);
    // Stores a person as if it had always been there; answers its new id.
    int32_t addPerson(PersonRecord person);
    const std::vector<std::shared_ptr<PersonRecord>>& people() const { return people_; }

    // What a user does on the screen on top. Each answers what went wrong, or nothing.
    std::optional<std::string> pickPerson(int32_t recordId);
    std::optional<std::string> cancelScreen();
    // Fills in the new-person form on top with the person and saves it.
    std::optional<std::string> completeNewPerson(PersonRecord person);

    // Whether the book can be reached at all (a machine without the service).
    bool available = true;
    // The next save is refused (the service failing while it stores).
    bool failNextSave = false;
    // The screens shown, as logged, in order.
    std::vector<std::string> shownScreens;

private:
    class Handle;
    class Picker;
    struct Screen {
        std::shared_ptr<Picker> picker;
        NewPersonHandler newPersonCompleted;
        std::optional<int32_t> cardOf;
    };

    void commit(const AddressBookChanges& changes, AddressBookHandle::SaveHandler committed);
    void show(std::string description, Screen screen);
    void closeScreensFrom(const Picker* picker);

    // The device's log is asked for each line, since the device's log may be replaced.
    std::function<Log&()> log_;
    std::vector<std::shared_ptr<PersonRecord>> people_;
    int32_t nextId_ = 1;
    std::vector<Screen> screens_;
};

}  // namespace zarvel::platform::sim
