/*
 * Keeps a handle's pending changes apart from its snapshot. addRecord queues new records and
 * removeRecord queues ids. save gathers these, plus every changed snapshot person not queued for
 * removal, into one AddressBookChanges for the backend's commit. Lookups treat a queued removal as
 * already gone.
 */
#include "platform/AddressBook.h"

#include <algorithm>

namespace zarvel::platform {

std::shared_ptr<PersonRecord> AddressBookHandle::personWithRecordID(int32_t recordId) const
{
    // Negative ids, including the -1 of an unstored record, match nobody, so a queued added record
    // is never found here.
    if (recordId < 0)
        return nullptr;
    bool removed = std::find(removed_.begin(), removed_.end(), recordId) != removed_.end();
    for (const auto& person : people_) {
        if (person->recordId() == recordId)
            return removed ? nullptr : person;
    }
    return nullptr;
}

bool AddressBookHandle::addRecord(std::shared_ptr<PersonRecord> person)
{
    // Only records without a store id (negative) can be queued; a null or stored record is
    // refused.
    if (!person || person->recordId() >= 0)
        return false;
    added_.push_back(std::move(person));
    return true;
}

bool AddressBookHandle::removeRecord(const std::shared_ptr<PersonRecord>& person)
{
    // Refuses a person outside the snapshot or already queued, so removed_ never holds an id
    // twice.
    if (!person || !personWithRecordID(person->recordId()))
        return false;
    removed_.push_back(person->recordId());
    return true;
}

void AddressBookHandle::save(SaveHandler saved)
{
    AddressBookChanges changes;
    changes.added = added_;
    changes.removed = removed_;
    for (const auto& person : people_) {
        bool removed = std::find(removed_.begin(), removed_.end(), person->recordId()) != removed_.end();
        if (person->isChanged() && !removed)
            changes.changed.push_back(person);
    }
    if (changes.empty()) {
        // Nothing pending: answers success at once, without calling commit.
        saved(true);
        return;
    }
    commit(changes, [this, saved = std::move(saved)](bool committed) {
        // On failure no flag or queue is cleared, so a later save sends the same added and changed
        // records again.
        if (committed) {
            for (const auto& person : added_)
                person->markStored();
            for (const auto& person : people_)
                person->markStored();
            added_.clear();
        }
        saved(committed);
    });
}

}  // namespace zarvel::platform
