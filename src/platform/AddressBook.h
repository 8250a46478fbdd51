#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AddressBookRecord.h"

namespace zarvel::platform {

// What one save hands the store: records to add (their ids are assigned by the store),
// changed records, and the ids of records to remove.
struct AddressBookChanges {
    std::vector<std::shared_ptr<PersonRecord>> added;
    std::vector<std::shared_ptr<PersonRecord>> changed;
    std::vector<int32_t> removed;

    bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
};

// A handle on the user's address book: a snapshot of its people in the store's order, and
// the changes made through it. Nothing reaches the store until `save`; a handle dropped
// unsaved discards its changes.
class AddressBookHandle {
public:
    using SaveHandler = std::function<void(bool saved)>;

    explicit AddressBookHandle(std::vector<std::shared_ptr<PersonRecord>> people) : people_(std::move(people)) {}
    virtual ~AddressBookHandle() = default;
    AddressBookHandle(const AddressBookHandle&) = delete;
    AddressBookHandle& operator=(const AddressBookHandle&) = delete;

    const std::vector<std::shared_ptr<PersonRecord>>& allPeople() const { return people_; }
    // The person with that id, or nothing (-1 names nobody).
    std::shared_ptr<PersonRecord> personWithRecordID(int32_t recordId) const;
    // A new person to be stored by the next save.
    bool addRecord(std::shared_ptr<PersonRecord> person);
    // A person of the snapshot to be removed by the next save.
    bool removeRecord(const std::shared_ptr<PersonRecord>& person);

    // Stores every change as one step: all of them, or (answering no) none. Added records
    // carry their new ids when `saved` runs. Runs `saved` on the main thread, possibly
    // before returning.
    void save(SaveHandler saved);

protected:
    // The backend's one step. On success it sets the ids of the added records.
    virtual void commit(const AddressBookChanges& changes, SaveHandler committed) = 0;

private:
    std::vector<std::shared_ptr<PersonRecord>> people_;
    std::vector<std::shared_ptr<PersonRecord>> added_;
    std::vector<int32_t> removed_;
};

// The people picker as shown: what its delegate can do with it.
class PeoplePickerScreen {
public:
    virtual ~PeoplePickerScreen() = default;
    // Opens the person's card over the picker (editable or not).
    virtual void pushPersonCard(int32_t recordId, bool allowsEditing) = 0;
    // Takes the picker (and any card over it) off screen; its delegate hears nothing more.
    virtual void dismiss() = 0;
};

// Told what the user does in a people picker, on the main thread.
class PeoplePickerDelegate {
public:
    virtual ~PeoplePickerDelegate() = default;
    // The user picked a person. Answers whether the picker goes on by itself (opening the
    // person); the system always takes over.
    virtual bool shouldContinueAfterSelectingPerson(PeoplePickerScreen& picker, int32_t recordId) = 0;
    // The user closed the picker.
    virtual void peoplePickerDidCancel(PeoplePickerScreen& picker) = 0;
};

// The address book's own screens, presented over the app's window.
class ContactScreens {
public:
    using NewPersonHandler = std::function<void(std::optional<int32_t> newRecordId)>;

    virtual ~ContactScreens() = default;
    // A searchable list of the people. The screen keeps the delegate until it is dismissed.
    virtual void presentPeoplePicker(std::shared_ptr<PeoplePickerDelegate> delegate) = 0;
    // A form for a new person. When the user is done, the form has stored the person and
    // `completed` gets the new id; cancelling (or a failed store) gives nothing.
    virtual void presentNewPersonForm(NewPersonHandler completed) = 0;
    // The person's card, read-only, with an editable card over it when `allowsEditing`.
    // Closes itself when the user leaves it; answers nothing.
    virtual void presentPersonCard(int32_t recordId, bool allowsEditing) = 0;
};

// What a search can tell the book before it reads: only the people who may match need to
// be in the handle's snapshot. A book may give more people than the hint asks for (a book
// that cannot narrow gives everyone), never fewer.
struct PeopleHint {
    // No narrowing: every person.
    bool everyone = true;
    // Otherwise the person with this id may match,
    std::optional<int32_t> recordId;
    // and so may any person with a text that contains this word, letter case and accents
    // aside (a word of printable ASCII, for which every folding agrees),
    std::optional<std::string> word;
    // and, when set, every person with a birthday (whose date is searched as text).
    bool withBirthday = false;
};

// The user's address book.
class AddressBook {
public:
    using OpenHandler = std::function<void(std::unique_ptr<AddressBookHandle> handle)>;

    virtual ~AddressBook() = default;

    // A fresh handle on the book. `opened` gets nothing when the book cannot be reached (the
    // reason is logged). Runs `opened` on the main thread, possibly before returning.
    virtual void open(OpenHandler opened) = 0;
    // A handle whose snapshot holds at least the people of the hint, in the store's order.
    virtual void open(const PeopleHint& hint, OpenHandler opened)
    {
        (void)hint;
        open(std::move(opened));
    }

    virtual ContactScreens& screens() = 0;
};

}  // namespace zarvel::platform
