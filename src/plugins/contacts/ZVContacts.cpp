/*
 * Registers a plugin that maps the page's contact commands onto the address book. Each action
 * takes its callback id from the head of the arguments. search, save, remove and displayContact
 * open the book asynchronously through openBook and answer through writeJavascript with success or
 * error callback strings. save may first wait for a photo loader, then writes the record, saves
 * the book and answers with the stored record reread. newContact and chooseContact hand the
 * callback id and self_ to a controller or picker that answers later. Every asynchronous step goes
 * through a weak copy of self_ and does nothing once the plugin is gone.
 */
#include "plugins/contacts/ZVContacts.h"

#include <cmath>

#include "bridge/DictionaryExtension.h"
#include "bridge/PluginFactory.h"
#include "bridge/QueueAdditions.h"
#include "plugins/contacts/ContactPhotoLoader.h"
#include "plugins/contacts/ContactsPicker.h"
#include "plugins/contacts/NewContactsController.h"
#include "plugins/contacts/ZVContact.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVContacts);

namespace {

// Page-side functions named as the target of each PluginResult.
constexpr const char* kFindCallback = "navigator.contacts._findCallback";
constexpr const char* kContactCallback = "navigator.contacts._contactCallback";
constexpr const char* kErrCallback = "navigator.contacts._errCallback";

// The callback id, read in place.
std::string callbackIdOf(const Value& arguments)
{
    // Gives an empty id when the head is missing or is not a string.
    auto head = queueHead(arguments);
    return head && head->is_string() ? head->get<std::string>() : std::string();
}

// Returns absentValue, not null, for a missing key or a non-object. This lets callers tell an
// omitted member from an explicit null.
Value member(const Value& object, const char* name)
{
    if (!object.is_object())
        return absentValue();
    auto found = object.find(name);
    return found == object.end() ? absentValue() : *found;
}

// A record id as the page gives it: a number (its integer part) or a text holding one;
// nothing for anything else, which names nobody.
std::optional<int32_t> recordIdOf(const Value& value)
{
    // Examples: 3.9 gives 3 and -2.5 gives -2 (truncation toward zero). "42abc" gives 42 because
    // strtod stops at the letters. "abc" parses nothing and gives nullopt. 3e10, infinities and
    // NaN fall outside the int32 range check.
    double number = 0;
    if (isNumberValue(value)) {
        number = numberValue(value);
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        if (end == text.c_str())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(number);
}

// Texts the address book would refuse (over-long or not UTF-8) anywhere in the contact.
bool holdsUnstorableText(const Value& value)
{
    if (value.is_string())
        return !platform::isStorableText(value.get_ref<const std::string&>());
    // Recurses into every element of arrays and objects, so one bad text at any depth refuses the
    // whole contact.
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (holdsUnstorableText(element))
                return true;
        }
    }
    return false;
}

}  // namespace

// self_ points at this object and dies with it, so weak copies taken by callbacks fail to lock
// afterwards.
ZVContacts::ZVContacts(const PluginContext& context) : ZVPlugin(context), self_(std::make_shared<ZVContacts*>(this)) {}

ZVContacts::~ZVContacts() = default;

const ZVPlugin::ActionTable& ZVContacts::actions() const
{
    static const ActionTable table = actionTable<ZVContacts>({
        {"search:withDict:", &ZVContacts::search},
        {"save:withDict:", &ZVContacts::save},
        {"remove:withDict:", &ZVContacts::remove},
        {"newContact:withDict:", &ZVContacts::newContact},
        {"displayContact:withDict:", &ZVContacts::displayContact},
        {"chooseContact:withDict:", &ZVContacts::chooseContact},
    });
    return table;
}

void ZVContacts::onAppTerminate()
{
    ZVContact::releaseDefaults();
}

void ZVContacts::openBook(std::function<void(ZVContacts& self, Handle handle)> then, const platform::PeopleHint& hint)
{
    std::weak_ptr<ZVContacts*> weak = self_;
    // The unique handle becomes a shared Handle so later callbacks (photo load, book save) can
    // each keep it alive. A null handle means the book could not be reached.
    device().area<platform::AddressBook>().open(
        hint, [weak, then = std::move(then)](std::unique_ptr<platform::AddressBookHandle> handle) {
            if (auto self = weak.lock())
                then(**self, Handle(std::move(handle)));
        });
}

void ZVContacts::answerError(const std::string& callbackId, ContactErrorCode code)
{
    // The numeric error code is the message, sent to the page's error callback.
    auto result = PluginResult::resultWithStatus(CommandStatus::Error, static_cast<int32_t>(code), kErrCallback);
    writeJavascript(result.toErrorCallbackString(callbackId));
}

void ZVContacts::answerContact(const std::string& callbackId, Value contact)
{
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, std::move(contact), kContactCallback);
    writeJavascript(result.toSuccessCallbackString(callbackId));
}

void ZVContacts::answerWithRecordId(const std::string& callbackId, int32_t recordId)
{
    writeJavascript(PluginResult::resultWithStatus(CommandStatus::Ok, recordId).toSuccessCallbackString(callbackId));
}

void ZVContacts::search(Value& arguments, Value& options)
{
    std::string callbackId = callbackIdOf(arguments);
    Value findOptions = member(options, "findOptions");
    Value filter = absentValue();
    bool multiple = false;
    // Without findOptions the filter stays absent and multiple false, so only the first contact is
    // returned.
    if (!isAbsent(findOptions) && !findOptions.is_null()) {
        filter = member(findOptions, "filter");
        Value wantsMultiple = member(findOptions, "multiple");
        multiple = isNumberValue(wantsMultiple) && numberValue(wantsMultiple) != 0;
    }
    auto selection = ZVContact::calcReturnFields(member(options, "fields"), log());
    // Only the people the filter can find are read (the whole book without a filter); the
    // rules below decide as they would over everyone.
    bool matchAll =
        isAbsent(filter) || filter.is_null() || (filter.is_string() && filter.get_ref<const std::string&>().empty());
    // A filter narrows which people are read; matching everyone reads the whole book with an empty
    // hint.
    auto hint = matchAll ? platform::PeopleHint{} : ZVContact::peopleWhoMayMatch(filter, selection);
    openBook(
        [callbackId, filter, multiple, selection, matchAll](ZVContacts& self, Handle handle) {
            // The Part's search never fails, but a book that cannot be reached is no empty
            // book: the page hears of it on its error callback.
            if (!handle) {
                self.answerError(callbackId, ContactErrorIo);
                return;
            }
            Value found = Value::array();
            for (const auto& person : handle->allPeople()) {
                ZVContact contact(person);
                if (!matchAll && !contact.foundValue(filter, selection))
                    continue;
                // The selection is copied into toDictionary for each contact, so every result uses
                // the same field choice.
                found.push_back(contact.toDictionary(selection, self.device().folders().temporary));
                if (!multiple)
                    break;
            }
            auto result = PluginResult::resultWithStatus(CommandStatus::Ok, std::move(found), kFindCallback);
            self.writeJavascript(result.toSuccessCallbackString(callbackId));
        },
        hint);
}

void ZVContacts::save(Value& arguments, Value& options)
{
    std::string callbackId = callbackIdOf(arguments);
    Value contact = member(options, "contact");
    // Refused whole rather than stored cut or mangled.
    if (holdsUnstorableText(contact)) {
        answerError(callbackId, ContactErrorIo);
        return;
    }
    openBook([callbackId, contact](ZVContacts& self, Handle handle) {
        if (!handle) {
            self.answerError(callbackId, ContactErrorIo);
            return;
        }
        std::shared_ptr<platform::PersonRecord> person;
        Value id = member(contact, "id");
        // Example: id "7" naming an existing person gives an update. An unknown id, or none at
        // all, creates a new record and isUpdate is false.
        if (auto recordId = recordIdOf(id))
            person = handle->personWithRecordID(*recordId);
        bool isUpdate = person != nullptr;
        if (!person)
            person = std::make_shared<platform::PersonRecord>();
        // With no photo to fetch the record is written at once. Otherwise the loader's callback
        // carries handle and person by value, keeping both alive until the photo arrives.
        auto url = ZVContact::photoURLToRead(contact, isUpdate);
        if (!url) {
            self.writeAndSave(callbackId, contact, handle, person, isUpdate, {});
            return;
        }
        std::weak_ptr<ZVContacts*> weak = self.self_;
        ContactPhotoLoader::load(self.device(), *url, [=](PhotoContent photo) {
            if (auto plugin = weak.lock())
                (*plugin)->writeAndSave(callbackId, contact, handle, person, isUpdate, std::move(photo));
        });
    });
}

void ZVContacts::writeAndSave(const std::string& callbackId, Value contact, Handle handle,
                              std::shared_ptr<platform::PersonRecord> person, bool isUpdate, PhotoContent photo)
{
    ZVContact writer(person);
    // Moves the photo out, so only the first read receives the content.
    auto readPhoto = [&photo](const std::string&) { return std::move(photo); };
    bool written = writer.setFromContactDict(contact, isUpdate, readPhoto, log());
    // New records must be added to the book before save; an update already lives there.
    if (!written || (!isUpdate && !handle->addRecord(person))) {
        answerError(callbackId, ContactErrorIo);
        return;
    }
    std::weak_ptr<ZVContacts*> weak = self_;
    handle->save([weak, callbackId, handle, person](bool saved) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!saved) {
            (*self)->answerError(callbackId, ContactErrorIo);
            return;
        }
        // The answer is the person reread with the default fields, so the page sees what was
        // actually stored.
        ZVContact stored(person);
        (*self)->answerContact(callbackId,
                               stored.toDictionary(ZVContact::defaultFields(), (*self)->device().folders().temporary));
    });
}

void ZVContacts::remove(Value& arguments, Value& options)
{
    std::string callbackId = callbackIdOf(arguments);
    Value contact = member(options, "contact");
    Value id = member(contact, "id");
    // An id like "abc" passes this check with an empty recordId. It fails later inside the
    // callback with ContactErrorUnknown.
    auto recordId = recordIdOf(id);
    if (isAbsent(id) || id.is_null() || recordId == -1) {
        answerError(callbackId, ContactErrorInvalidArgument);
        return;
    }
    openBook([callbackId, contact, recordId](ZVContacts& self, Handle handle) mutable {
        // With a reachable book a missing person answers Unknown (0); an unreachable book answers
        // Io (4).
        auto person = handle && recordId ? handle->personWithRecordID(*recordId) : nullptr;
        if (!handle || !person) {
            self.answerError(callbackId, handle ? ContactErrorUnknown : ContactErrorIo);
            return;
        }
        if (!handle->removeRecord(person)) {
            self.answerError(callbackId, ContactErrorIo);
            return;
        }
        std::weak_ptr<ZVContacts*> weak = self.self_;
        handle->save([weak, callbackId, contact, handle](bool saved) mutable {
            auto plugin = weak.lock();
            if (!plugin)
                return;
            if (!saved) {
                (*plugin)->answerError(callbackId, ContactErrorIo);
                return;
            }
            // The page's own contact object is echoed back with its id cleared rather than reread
            // from the book.
            contact["id"] = nullptr;
            (*plugin)->answerContact(callbackId, std::move(contact));
        });
    });
}

void ZVContacts::newContact(Value& arguments, Value&)
{
    // The controller keeps the callback id and a copy of self_. The form's completion passes the
    // new record id, or none, to it.
    auto controller = std::make_shared<NewContactsController>(self_, callbackIdOf(arguments));
    device().area<platform::AddressBook>().screens().presentNewPersonForm([controller](std::optional<int32_t> newRecordId) {
        controller->newPersonViewControllerDidComplete(newRecordId);
    });
}

void ZVContacts::displayContact(Value& arguments, Value& options)
{
    std::string callbackId = callbackIdOf(arguments);
    std::optional<int32_t> recordId;
    // The record id is the second argument; the first holds the callback id.
    if (arguments.is_array() && arguments.size() > 1)
        recordId = recordIdOf(arguments[1]);
    bool allowsEditing = !options.is_null() && existsValue(options, "true", "allowsEditing");
    openBook([callbackId, recordId, allowsEditing](ZVContacts& self, Handle handle) {
        if (!handle || !recordId || !handle->personWithRecordID(*recordId)) {
            // An error callback whose status is Ok, with message 0.
            auto result = PluginResult::resultWithStatus(CommandStatus::Ok, static_cast<int32_t>(0));
            self.writeJavascript(result.toErrorCallbackString(callbackId));
            return;
        }
        // Only the record id reaches the card screen; the handle is dropped when this callback
        // returns.
        self.device().area<platform::AddressBook>().screens().presentPersonCard(*recordId, allowsEditing);
    });
}

void ZVContacts::chooseContact(Value& arguments, Value& options)
{
    bool allowsEditing = !options.is_null() && existsValue(options, "true", "allowsEditing");
    // The picker holds the callback id and a copy of self_, and answers the page itself once the
    // user chooses.
    auto picker = std::make_shared<ContactsPicker>(self_, callbackIdOf(arguments), allowsEditing);
    device().area<platform::AddressBook>().screens().presentPeoplePicker(std::move(picker));
}

}  // namespace zarvel
