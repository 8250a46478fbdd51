#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/AddressBook.h"

namespace zarvel {

class ZVContacts;

// One chooseContact request while its picker is on screen: the request's callback id,
// whether the picked person opens for editing, and the person picked so far (-1: none).
// The picker screen owns it from presentation to dismissal, so requests never share state.
class ContactsPicker : public platform::PeoplePickerDelegate {
public:
    ContactsPicker(std::weak_ptr<ZVContacts*> plugin, std::string callbackId, bool allowsEditing)
        : plugin_(std::move(plugin)), callbackId(std::move(callbackId)), allowsEditing(allowsEditing)
    {
    }

    // Without editing the pick is the answer; with editing the person's card opens and the
    // answer waits until the user leaves the picker. The picker never goes on by itself.
    bool shouldContinueAfterSelectingPerson(platform::PeoplePickerScreen& picker, int32_t recordId) override;
    // The answer is the person picked, or -1.
    void peoplePickerDidCancel(platform::PeoplePickerScreen& picker) override;

private:
    void answer(int32_t recordId);

    std::weak_ptr<ZVContacts*> plugin_;

public:
    const std::string callbackId;
    const bool allowsEditing;
    int32_t selectedId = -1;
};

}  // namespace zarvel
