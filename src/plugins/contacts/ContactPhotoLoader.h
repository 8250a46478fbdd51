#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Device.h"
#include "plugins/contacts/ZVContact.h"

namespace zarvel {

// Reads the content of a contact's photo URL for the save action: the value is
// percent-decoded, then percent-encoded again, so that raw and already-encoded URLs both
// work. A file URL is read only inside the app's own folders (documents, temporary, the
// bundle's web folder), like every path the page gives; http and https go through the
// process's URL loading and its request guard. Nothing is cached.
class ContactPhotoLoader {
public:
    using Handler = std::function<void(PhotoContent content)>;

    // Answers on the main thread, possibly before returning.
    static void load(platform::Device& device, const std::string& value, Handler loaded);
};

}  // namespace zarvel
