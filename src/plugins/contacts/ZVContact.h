#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/Value.h"
#include "platform/AddressBook.h"
#include "platform/AddressBookRecord.h"
#include "platform/Log.h"

namespace zarvel {

// What a W3C name stands for in the address book: a property, a key inside an address or
// instant-message entry, or the null marker (a name that is valid but has no property).
struct W3CMapping {
    enum class Kind { Property, Key, Null };
    Kind kind = Kind::Null;
    platform::PersonProperty property = platform::PersonProperty::Nickname;
    std::string key;

    bool isProperty() const { return kind == Kind::Property; }
};

// A field selection: a W3C top-level field name and its ordered sub-field names, or no
// list (the null marker) for a field without sub-fields.
using FieldSelection = std::map<std::string, std::optional<std::vector<std::string>>>;

// A property id or an entry key, as the keys of defaultABtoW3C.
using ABName = std::variant<platform::PersonProperty, std::string>;

// What reading a photo URL gave: the bytes, or why there are none (the description may be
// empty).
struct PhotoContent {
    std::optional<std::string> bytes;
    std::string errorDescription;
};

// One person record being converted or searched, and the fixed vocabulary between W3C
// contact objects and address-book properties.
class ZVContact {
public:
    // A new, empty person that belongs to no address book yet.
    ZVContact();
    // initFromABRecord: an existing person.
    explicit ZVContact(std::shared_ptr<platform::PersonRecord> record);

    const std::shared_ptr<platform::PersonRecord>& record() const { return record_; }
    void setRecord(std::shared_ptr<platform::PersonRecord> record) { record_ = std::move(record); }
    const std::optional<FieldSelection>& returnFields() const { return returnFields_; }
    void setReturnFields(std::optional<FieldSelection> fields) { returnFields_ = std::move(fields); }

    // The five tables, built on first use and kept until releaseDefaults.
    static const std::map<ABName, std::string>& defaultABtoW3C();
    static const std::map<std::string, W3CMapping, std::less<>>& defaultW3CtoAB();
    static const std::vector<std::string>& defaultW3CtoNull();
    static const std::map<std::string, std::vector<std::string>, std::less<>>& defaultObjectAndProperties();
    static const FieldSelection& defaultFields();
    static void releaseDefaults();

    // The table entry for a W3C name, or nothing.
    static std::optional<W3CMapping> w3cToAB(std::string_view name);
    static bool isW3CtoNull(std::string_view name);

    // W3C type -> label: nothing for a non-string; unknown strings give the "other" label.
    static std::optional<std::string> convertContactTypeToPropertyLabel(const Value& type);
    // Label -> W3C type: nothing without a label; unknown labels read as "other".
    static std::optional<std::string> convertPropertyLabelToContactType(const std::optional<std::string>& label);
    static bool isValidW3ContactType(const Value& type);
    static bool needsConversion(std::string_view subField);

    // The field selection for a field list, or nothing when it would be empty.
    static std::optional<FieldSelection> calcReturnFields(const Value& fields, platform::Log& log);

    // The contact object restricted to the selection (stored as returnFields); photos are
    // written into `temporaryFolder`.
    Value toDictionary(std::optional<FieldSelection> selection, const std::filesystem::path& temporaryFolder);

    // Writes the contact object into the record, creating or updating. The photo's content
    // comes from `readPhoto`, asked with the URL the photo step names (the caller has read
    // it already). False when the argument is no object or the image was refused.
    using PhotoReader = std::function<PhotoContent(const std::string& url)>;
    bool setFromContactDict(const Value& contact, bool asUpdate, const PhotoReader& readPhoto, platform::Log& log);
    // The URL whose content the photo step would read, or nothing when it reads none.
    static std::optional<std::string> photoURLToRead(const Value& contact, bool asUpdate);

    // Whether the record matches the filter within the selection.
    bool foundValue(const Value& filter, const std::optional<FieldSelection>& fields) const;
    // Which people foundValue can find at all, for a book that reads fewer people.
    static platform::PeopleHint peopleWhoMayMatch(const Value& filter, const std::optional<FieldSelection>& fields);

private:
    // Contact to dictionary.
    std::optional<Value> extractName() const;
    std::optional<Value> extractMultiValue(const std::string& field) const;
    std::optional<Value> extractAddresses() const;
    std::optional<Value> extractIms() const;
    std::optional<Value> extractOrganizations() const;
    std::optional<Value> extractPhotos(const std::filesystem::path& temporaryFolder) const;
    std::optional<double> getDateAsNumber(platform::PersonProperty property) const;
    Value stringOrNull(platform::PersonProperty property) const;
    const std::vector<std::string>* selectedSubFields(const std::string& field) const;

    // Contact from dictionary.
    bool setValue(const Value& value, platform::PersonProperty property, bool asUpdate, platform::Log& log);
    bool setMultiValueStrings(const Value& items, platform::PersonProperty property, bool asUpdate,
                              platform::Log& log);
    bool setMultiValueDictionary(const Value& items, platform::PersonProperty property, bool asUpdate,
                                 platform::Log& log);
    bool setMultiValue(platform::MultiValue value, platform::PersonProperty property, platform::Log& log);
    bool removeProperty(platform::PersonProperty property, platform::Log& log);
    bool setPhoto(const Value& photos, bool asUpdate, const PhotoReader& readPhoto, platform::Log& log);

    // Contact search.
    bool testStringValue(const std::string& term, const std::string& name) const;
    bool testDateValue(const std::string& term, const std::string& name) const;
    bool searchContactFields(const std::vector<std::string>& subFields, platform::PersonProperty property,
                             const std::string& filter, bool dictionaries) const;
    bool testMultiValueStrings(const std::string& term, platform::PersonProperty property,
                               const std::string& type) const;

    std::shared_ptr<platform::PersonRecord> record_;
    std::optional<FieldSelection> returnFields_;
};

// A number of the page's (true and false count as 1 and 0) as a double.
inline double numberValue(const Value& value)
{
    return value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
}

// Contains-fold: whether `text` holds `term`, ignoring letter case and diacritics.
bool containsFolded(std::string_view text, std::string_view term);
// Whether `text` holds `term`, ignoring letter case only.
bool containsIgnoringCase(std::string_view text, std::string_view term);
// The date's long text in the user's locale, with time and time zone.
std::string longDateText(double secondsSince1970);

}  // namespace zarvel
