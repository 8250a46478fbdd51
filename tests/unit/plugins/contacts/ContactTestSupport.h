/*
 * Helpers for the contact tests: a fluent builder that fills a PersonRecord, and selectionOf,
 * which turns a JSON field list into a FieldSelection. Builder calls write straight into one
 * shared record, and build() marks it stored before handing it out.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AddressBookRecord.h"
#include "platform/sim/RecordingLog.h"
#include "plugins/contacts/ZVContact.h"

namespace zarvel::testing {

using platform::EntryDictionary;
using platform::MultiValue;
using platform::PersonProperty;
using platform::PersonRecord;
using platform::PropertyKind;

// A person record written the short way.
class PersonBuilder {
public:
    // With no argument the record id is 7.
    explicit PersonBuilder(int32_t recordId = 7) { record_->setRecordId(recordId); }

    PersonBuilder& text(PersonProperty property, std::string value)
    {
        record_->setValue(property, std::move(value));
        return *this;
    }
    // (value, label) pairs; a label of "" stands for no label.
    PersonBuilder& strings(PersonProperty property, std::vector<std::pair<std::string, std::string>> entries)
    {
        // Every pair goes into one MultiString value, and the whole value replaces the property in
        // a single setValue.
        MultiValue values(PropertyKind::MultiString);
        for (auto& [value, label] : entries)
            values.addValueAndLabel(value, label.empty() ? std::nullopt : std::optional<std::string>(label));
        record_->setValue(property, values);
        return *this;
    }
    PersonBuilder& dictionaries(PersonProperty property,
                                std::vector<std::pair<EntryDictionary, std::optional<std::string>>> entries)
    {
        MultiValue values(PropertyKind::MultiDictionary);
        for (auto& [value, label] : entries)
            values.addValueAndLabel(value, label);
        record_->setValue(property, values);
        return *this;
    }
    PersonBuilder& birthday(double seconds)
    {
        record_->setValue(PersonProperty::Birthday, platform::Date{seconds});
        return *this;
    }
    PersonBuilder& image(std::string bytes)
    {
        record_->setImageData(std::move(bytes));
        return *this;
    }
    // markStored runs before the record is handed out. Calling build() again returns the same
    // record, so further builder calls change records already returned.
    std::shared_ptr<PersonRecord> build()
    {
        record_->markStored();
        return record_;
    }

private:
    std::shared_ptr<PersonRecord> record_ = std::make_shared<PersonRecord>();
};

// The log is discarded, so warnings from unknown fields are not visible through this helper.
inline std::optional<FieldSelection> selectionOf(const char* fieldList)
{
    platform::sim::RecordingLog log;
    return ZVContact::calcReturnFields(Value::parse(fieldList), log);
}

}  // namespace zarvel::testing
