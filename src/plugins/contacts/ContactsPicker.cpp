/*
 * Answers a chooseContact request from the picker's callbacks, through the plugin while it still
 * exists, and dismisses the picker once the answer is sent.
 */
#include "plugins/contacts/ContactsPicker.h"

#include "plugins/contacts/ZVContacts.h"

namespace zarvel {

bool ContactsPicker::shouldContinueAfterSelectingPerson(platform::PeoplePickerScreen& picker, int32_t recordId)
{
    selectedId = recordId;
    if (allowsEditing) {
        picker.pushPersonCard(recordId, true);
    } else {
        answer(recordId);
        picker.dismiss();
    }
    // Returning false keeps the picker from acting on the selection by itself.
    return false;
}

void ContactsPicker::peoplePickerDidCancel(platform::PeoplePickerScreen& picker)
{
    answer(selectedId);
    picker.dismiss();
}

void ContactsPicker::answer(int32_t recordId)
{
    if (auto plugin = plugin_.lock())
        (*plugin)->answerWithRecordId(callbackId, recordId);
}

}  // namespace zarvel
