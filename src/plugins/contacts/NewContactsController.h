#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plugins/contacts/ZVContacts.h"

namespace zarvel {

// One newContact request while its form is on screen. The form stores the new person
// itself; the request answers with the new record id, or -1 when the user cancelled.
class NewContactsController {
public:
    NewContactsController(std::weak_ptr<ZVContacts*> plugin, std::string callbackId)
        : plugin_(std::move(plugin)), callbackId(std::move(callbackId))
    {
    }

    void newPersonViewControllerDidComplete(std::optional<int32_t> newRecordId)
    {
        if (auto plugin = plugin_.lock())
            (*plugin)->answerWithRecordId(callbackId, newRecordId.value_or(-1));
    }

private:
    std::weak_ptr<ZVContacts*> plugin_;

public:
    const std::string callbackId;
};

}  // namespace zarvel
