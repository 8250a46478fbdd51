// A second process on the same address book: `save GIVEN` stores a person and prints its
// id; `find GIVEN` prints the id of the person with that given name, or "none".
// Prints "unreachable" when the book cannot be opened, "timeout" when it never answers.
#include <cstdio>
#include <cstring>
#include <string>

#include "integration/contacts/EdsSession.h"
#include "platform/linux/ContactIdMap.h"
#include "platform/linux/EdsAddressBook.h"
#include "platform/sim/RecordingLog.h"

using namespace zarvel;

namespace {

std::string run(platform::AddressBook& book, const std::string& command, const std::string& given)
{
    bool answered = false;
    std::unique_ptr<platform::AddressBookHandle> handle;
    book.open([&](std::unique_ptr<platform::AddressBookHandle> opened) {
        handle = std::move(opened);
        answered = true;
    });
    if (!test_support::waitFor([&] { return answered; }, std::chrono::seconds(60)))
        return "timeout";
    if (!handle)
        return "unreachable";
    if (command == "find") {
        for (const auto& person : handle->allPeople()) {
            const std::string* name = person->stringValue(platform::PersonProperty::FirstName);
            if (name && *name == given)
                return std::to_string(person->recordId());
        }
        return "none";
    }
    auto person = std::make_shared<platform::PersonRecord>();
    person->setValue(platform::PersonProperty::FirstName, given);
    handle->addRecord(person);
    std::optional<bool> saved;
    handle->save([&](bool done) { saved = done; });
    if (!test_support::waitFor([&] { return saved.has_value(); }, std::chrono::seconds(60)))
        return "timeout";
    return *saved ? std::to_string(person->recordId()) : "not saved";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "save") != 0 && std::strcmp(argv[1], "find") != 0)) {
        std::fprintf(stderr, "usage: %s save|find GIVEN-NAME\n", argv[0]);
        return 2;
    }
    platform::sim::RecordingLog log;
    platform::linux_backend::EdsAddressBook book(log, platform::linux_backend::ContactIdMap::defaultFile());
    std::printf("%s\n", run(book, argv[1], argv[2]).c_str());
    return 0;
}
