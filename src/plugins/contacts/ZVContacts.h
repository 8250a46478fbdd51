#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/ZVPlugin.h"
#include "platform/AddressBook.h"
#include "plugins/contacts/ZVContact.h"

namespace zarvel {

// The numbers that reach the page through "navigator.contacts._errCallback".
enum ContactErrorCode : int32_t {
    ContactErrorUnknown = 0,
    ContactErrorInvalidArgument = 1,
    ContactErrorIo = 4,
};

// The page's way to the user's address book. search, save and remove work on the book and
// answer through the page's contacts casts; newContact, displayContact and chooseContact
// put the address book's own screens in front of the user and answer with a record id when
// the user is done. Every action opens its own handle on the book and drops it when it has
// answered; the plugin keeps nothing between actions.
class ZVContacts : public ZVPlugin {
public:
    explicit ZVContacts(const PluginContext& context);
    ~ZVContacts() override;

    void search(Value& arguments, Value& options);
    void save(Value& arguments, Value& options);
    void remove(Value& arguments, Value& options);
    void newContact(Value& arguments, Value& options);
    void displayContact(Value& arguments, Value& options);
    void chooseContact(Value& arguments, Value& options);

    void onAppTerminate() override;

    // Answers a screen's request on its callback id with the record id (or -1).
    void answerWithRecordId(const std::string& callbackId, int32_t recordId);

protected:
    const ActionTable& actions() const override;

private:
    using Handle = std::shared_ptr<platform::AddressBookHandle>;
    // Opens the book and runs `then` with the handle (nothing when it cannot be reached),
    // unless the plugin is gone by then.
    void openBook(std::function<void(ZVContacts& self, Handle handle)> then, const platform::PeopleHint& hint = {});
    void answerError(const std::string& callbackId, ContactErrorCode code);
    void answerContact(const std::string& callbackId, Value contact);
    void writeAndSave(const std::string& callbackId, Value contact, Handle handle,
                      std::shared_ptr<platform::PersonRecord> person, bool isUpdate, PhotoContent photo);

    // Callbacks of the book and the screens hold this weakly: once the plugin is gone they
    // do nothing.
    std::shared_ptr<ZVContacts*> self_;
};

}  // namespace zarvel
