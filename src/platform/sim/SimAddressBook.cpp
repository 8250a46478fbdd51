/*
 * Implements the in-memory address book, its stack of contact screens, and the three scripted
 * events that act on the screen on top. open hands out a Handle over copies of the stored people,
 * and the Handle's save comes back through commit, which applies removals, then changes, then
 * additions, and refuses a single save when failNextSave is set. Every screen shown, whether by a
 * present call or by a Picker, is pushed onto screens_ and logged. pickPerson, cancelScreen and
 * completeNewPerson act only on the last screen, and answer a message instead of acting when that
 * screen is of the wrong kind; the event handlers pass that message to report.
 */
#include "platform/sim/SimAddressBook.h"

#include <algorithm>
#include <utility>

#include "platform/DeviceAreas.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimEventKinds.h"
#include "platform/vcard/VCardRecord.h"

namespace zarvel::platform::sim {

ZV_REGISTER_DEVICE_AREA(SimDevice, AddressBook, SimAddressBook);

namespace {

using Event = SimEventKind::Event;

// Each of the three fields may be left out, but a field that is present must be a string:
// {"phone": 5} answers "\"phone\" must be a string", and nullopt means the event may play.
std::optional<std::string> checkNewContact(const Event& event)
{
    for (const char* field : {"givenName", "familyName", "phone"}) {
        if (auto value = event.find(field); value != event.end() && !value->is_string())
            return std::string("\"") + field + "\" must be a string";
    }
    return std::nullopt;
}

// The person a user types into the new-contact form.
PersonRecord typedPerson(const Event& event)
{
    // Only the fields present are set; the get<std::string> calls rely on checkNewContact having
    // already rejected non-string values. A phone becomes a one-entry multi-value labelled as
    // mobile.
    PersonRecord person;
    if (auto given = event.find("givenName"); given != event.end())
        person.setValue(PersonProperty::FirstName, given->get<std::string>());
    if (auto family = event.find("familyName"); family != event.end())
        person.setValue(PersonProperty::LastName, family->get<std::string>());
    if (auto phone = event.find("phone"); phone != event.end()) {
        MultiValue phones(PropertyKind::MultiString);
        phones.addValueAndLabel(phone->get<std::string>(), std::string(labels::kMobile));
        person.setValue(PersonProperty::Phone, phones);
    }
    return person;
}

// Whether a screen is open is only known when the event plays; a script that acts too early
// says so in the log.
void report(SimDevice& device, std::optional<std::string> problem)
{
    // Nothing is written when the event played, that is, when problem is empty.
    if (problem)
        device.log().write("Contacts event not played: " + *problem);
}

}  // namespace

//   contact-pick   {"id": n}                             picks person n in the people picker on top
//   contact-cancel                                       leaves the contacts screen on top
//   contact-new    {"givenName", "familyName", "phone"}  fills in and saves the new-contact form on top
ZV_REGISTER_SIM_EVENT(
    "contact-pick", [](const Event& event) { return requireInteger(event, "id", 1, INT32_MAX); },
    [](SimDevice& device, const Event& event) {
        // The validator has already held "id" to 1..INT32_MAX, so reading it as int32_t cannot
        // overflow.
        report(device, device.area<SimAddressBook>().pickPerson(event.at("id").get<int32_t>()));
    });
ZV_REGISTER_SIM_EVENT("contact-cancel", {}, [](SimDevice& device, const Event&) {
    report(device, device.area<SimAddressBook>().cancelScreen());
});
ZV_REGISTER_SIM_EVENT("contact-new", checkNewContact, [](SimDevice& device, const Event& event) {
    report(device, device.area<SimAddressBook>().completeNewPerson(typedPerson(event)));
});

// The lambda holds the device by reference, so the device must outlive the book.
SimAddressBook::SimAddressBook(SimDevice& device) : log_([&device]() -> Log& { return device.log(); }) {}

// A handle whose save goes straight into the book, in one step.
class SimAddressBook::Handle : public AddressBookHandle {
public:
    Handle(SimAddressBook& book, std::vector<std::shared_ptr<PersonRecord>> people)
        : AddressBookHandle(std::move(people)), book_(book)
    {
    }

protected:
    // Saving goes to the book's private commit, which calls committed before it returns.
    void commit(const AddressBookChanges& changes, SaveHandler committed) override
    {
        book_.commit(changes, std::move(committed));
    }

private:
    SimAddressBook& book_;
};

class SimAddressBook::Picker : public PeoplePickerScreen {
public:
    Picker(SimAddressBook& book, std::shared_ptr<PeoplePickerDelegate> delegate)
        : book_(book), delegate_(std::move(delegate))
    {
    }

    // The card is pushed above the picker with cardOf set, so a later cancelScreen pops only the
    // card and leaves the picker on top.
    void pushPersonCard(int32_t recordId, bool allowsEditing) override
    {
        book_.show("person card " + std::to_string(recordId) + (allowsEditing ? " (editing)" : ""),
                   {nullptr, nullptr, recordId});
    }
    // Removes this picker and every screen pushed above it, such as cards it opened.
    void dismiss() override { book_.closeScreensFrom(this); }

    PeoplePickerDelegate& delegate() { return *delegate_; }

private:
    SimAddressBook& book_;
    std::shared_ptr<PeoplePickerDelegate> delegate_;
};

void SimAddressBook::open(OpenHandler opened)
{
    // When unavailable, opened is called at once with nullptr and nothing is copied.
    if (!available) {
        log_().write("Address book: not available");
        opened(nullptr);
        return;
    }
    // A snapshot: changes made through the handle reach the book only when it is saved.
    std::vector<std::shared_ptr<PersonRecord>> snapshot;
    // Each person is copied, so edits through the handle leave people_ alone until commit replaces
    // the matching entries.
    for (const auto& person : people_)
        snapshot.push_back(std::make_shared<PersonRecord>(*person));
    opened(std::make_unique<Handle>(*this, std::move(snapshot)));
}

size_t SimAddressBook::seed(std::string_view vCards)
{
    auto persons = vcard::personsFromVCards(vCards);
    for (auto& person : persons)
        addPerson(std::move(person));
    log_().write("Address book: " + std::to_string(persons.size()) + " contacts");
    return persons.size();
}

// Ids come from nextId_, which only grows: after seeding three contacts into an empty book the
// next addPerson answers 4, even if some were removed since.
int32_t SimAddressBook::addPerson(PersonRecord person)
{
    person.setRecordId(nextId_++);
    person.markStored();
    people_.push_back(std::make_shared<PersonRecord>(std::move(person)));
    return people_.back()->recordId();
}

void SimAddressBook::commit(const AddressBookChanges& changes, AddressBookHandle::SaveHandler committed)
{
    // std::exchange clears the flag as it reads it, so only one save is refused, and nothing in
    // that save is applied.
    if (std::exchange(failNextSave, false)) {
        log_().write("Address book: save refused");
        committed(false);
        return;
    }
    // Removals run first, so a record both removed and changed in the same save finds no match in
    // the loop below and stays removed.
    for (int32_t removed : changes.removed)
        std::erase_if(people_, [removed](const auto& person) { return person->recordId() == removed; });
    for (const auto& changed : changes.changed) {
        for (auto& person : people_) {
            if (person->recordId() == changed->recordId())
                person = std::make_shared<PersonRecord>(*changed);
        }
    }
    // The id is set on the caller's added record before the copy is stored, so the record passed
    // in also learns its new id.
    for (const auto& added : changes.added) {
        added->setRecordId(nextId_++);
        people_.push_back(std::make_shared<PersonRecord>(*added));
    }
    committed(true);
}

// Each Screen sets just one of picker, newPersonCompleted or cardOf, which tells the actions below
// what kind of screen it is.
void SimAddressBook::show(std::string description, Screen screen)
{
    log_().write("Contacts screen shown: " + description);
    shownScreens.push_back(std::move(description));
    screens_.push_back(std::move(screen));
}

void SimAddressBook::closeScreensFrom(const Picker* picker)
{
    // A picker that is no longer on the stack, for example one dismissed twice, is ignored without
    // a log line.
    auto found = std::find_if(screens_.begin(), screens_.end(),
                              [picker](const Screen& screen) { return screen.picker.get() == picker; });
    if (found == screens_.end())
        return;
    // Kept alive until the delegate's call that dismissed it has returned.
    auto keep = found->picker;
    // Erasing to the end also drops any cards above the picker, though only the picker's closing
    // is logged.
    screens_.erase(found, screens_.end());
    log_().write("Contacts screen closed: people picker");
}

void SimAddressBook::presentPeoplePicker(std::shared_ptr<PeoplePickerDelegate> delegate)
{
    show("people picker", {std::make_shared<Picker>(*this, std::move(delegate)), nullptr, std::nullopt});
}

void SimAddressBook::presentNewPersonForm(NewPersonHandler completed)
{
    show("new person", {nullptr, std::move(completed), std::nullopt});
}

void SimAddressBook::presentPersonCard(int32_t recordId, bool allowsEditing)
{
    show("person card " + std::to_string(recordId) + (allowsEditing ? " (editing)" : ""),
         {nullptr, nullptr, recordId});
}

// The picker stays on the stack; whether it closes is left to the delegate, which may call dismiss
// during the call below.
std::optional<std::string> SimAddressBook::pickPerson(int32_t recordId)
{
    if (screens_.empty() || !screens_.back().picker)
        return std::string("no people picker is on top");
    // This local shared_ptr keeps the picker alive if the delegate dismisses it in the middle of
    // the call.
    auto picker = screens_.back().picker;
    bool known = std::any_of(people_.begin(), people_.end(),
                             [recordId](const auto& person) { return person->recordId() == recordId; });
    if (!known)
        return "the picker lists no person " + std::to_string(recordId);
    picker->delegate().shouldContinueAfterSelectingPerson(*picker, recordId);
    return std::nullopt;
}

// A picker is not popped here: its delegate is told of the cancel and is left to dismiss it. Any
// other screen is popped first, then logged.
std::optional<std::string> SimAddressBook::cancelScreen()
{
    if (screens_.empty())
        return std::string("no contacts screen is open");
    // Copied, not referenced, because the handler below is called after the entry has been popped.
    Screen top = screens_.back();
    if (top.picker) {
        top.picker->delegate().peoplePickerDidCancel(*top.picker);
        return std::nullopt;
    }
    screens_.pop_back();
    // Leaving a card over a picker goes back to the picker; leaving the card on its own
    // closes it.
    log_().write("Contacts screen closed: " + std::string(top.cardOf ? "person card" : "new person"));
    if (top.newPersonCompleted)
        top.newPersonCompleted(std::nullopt);
    return std::nullopt;
}

std::optional<std::string> SimAddressBook::completeNewPerson(PersonRecord person)
{
    // The form is popped before its handler runs, so the handler sees the stack without it. The
    // person gets the next id: in an empty book it becomes 1, which is handed to the handler.
    if (screens_.empty() || !screens_.back().newPersonCompleted)
        return std::string("no new-person form is on top");
    Screen top = screens_.back();
    screens_.pop_back();
    int32_t recordId = addPerson(std::move(person));
    log_().write("Contacts screen closed: new person " + std::to_string(recordId));
    top.newPersonCompleted(recordId);
    return std::nullopt;
}

}  // namespace zarvel::platform::sim
