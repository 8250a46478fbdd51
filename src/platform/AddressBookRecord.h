#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarvel::platform {

// The properties of a person record the system reads and writes. Their numbers are the
// record's own property ids (what the log lines print).
enum class PersonProperty : int32_t {
    FirstName = 0,
    LastName = 1,
    MiddleName = 2,
    Prefix = 3,
    Suffix = 4,
    Nickname = 5,
    Organization = 6,
    JobTitle = 7,
    Department = 8,
    Note = 9,
    Birthday = 10,
    Phone = 11,
    Email = 12,
    URL = 13,
    Address = 14,
    InstantMessage = 15,
};

// The kind of value a property holds, by the store's numbers.
enum class PropertyKind : int32_t {
    String = 1,
    Date = 4,
    MultiString = 257,
    MultiDictionary = 261,
};

PropertyKind kindOfProperty(PersonProperty property);

// Entry labels and instant-message services. The store compares them by exact equality.
// Labels carry brackets so that no label is a part of another ("[home]" is not found in
// "[home-fax]" when a search looks through an entry's labels); each backend maps them onto
// its own words (vCard TYPE parameters for Evolution).
namespace labels {
inline constexpr const char* kWork = "[work]";
inline constexpr const char* kHome = "[home]";
inline constexpr const char* kOther = "[other]";
inline constexpr const char* kMobile = "[mobile]";
inline constexpr const char* kHomeFax = "[home-fax]";
inline constexpr const char* kWorkFax = "[work-fax]";
inline constexpr const char* kPager = "[pager]";
inline constexpr const char* kHomePage = "[homepage]";
inline constexpr const char* kServiceAIM = "aim";
inline constexpr const char* kServiceICQ = "icq";
inline constexpr const char* kServiceJabber = "jabber";
inline constexpr const char* kServiceMSN = "msn";
inline constexpr const char* kServiceYahoo = "yahoo";
}  // namespace labels

// The keys of address and instant-message entries.
namespace keys {
inline constexpr const char* kStreet = "street";
inline constexpr const char* kCity = "city";
inline constexpr const char* kState = "state";
inline constexpr const char* kZIP = "zip";
inline constexpr const char* kCountry = "country";
inline constexpr const char* kUsername = "username";
inline constexpr const char* kService = "service";
}  // namespace keys

// An address or instant-message entry's value.
using EntryDictionary = std::map<std::string, std::string>;

// A date as seconds since 1970-01-01 00:00 UTC (fraction kept).
struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
};

// One entry of a multi-value: a string (phone, e-mail, URL) or a dictionary (address,
// instant message), an optional label, and an identifier that stays with the entry while
// it exists (identifiers are not indexes).
struct MultiValueEntry {
    std::variant<std::string, EntryDictionary> value;
    std::optional<std::string> label;
    int32_t identifier = -1;
    bool operator==(const MultiValueEntry&) const = default;
};

class MultiValue {
public:
    explicit MultiValue(PropertyKind kind = PropertyKind::MultiString) : kind_(kind) {}

    PropertyKind kind() const { return kind_; }
    size_t count() const { return entries_.size(); }
    const std::vector<MultiValueEntry>& entries() const { return entries_; }
    const MultiValueEntry& at(size_t index) const { return entries_.at(index); }

    // The index of the entry with that identifier, or -1.
    int indexForIdentifier(int32_t identifier) const;

    // Appends an entry with a new identifier; refuses a value of the wrong kind.
    bool addValueAndLabel(std::variant<std::string, EntryDictionary> value, std::optional<std::string> label);
    // Appends an entry that already has its identifier (a store reading its records).
    void addEntry(MultiValueEntry entry);
    bool replaceValueAtIndex(size_t index, std::variant<std::string, EntryDictionary> value);
    void replaceLabelAtIndex(size_t index, std::optional<std::string> label);
    void removeValueAndLabelAtIndex(size_t index);

    bool operator==(const MultiValue&) const = default;

private:
    bool fitsKind(const std::variant<std::string, EntryDictionary>& value) const;

    PropertyKind kind_;
    std::vector<MultiValueEntry> entries_;
};

// A property's value: a string, a date or a multi-value.
using PropertyValue = std::variant<std::string, Date, MultiValue>;

// One person of the address book, as a snapshot the logic reads and changes in memory;
// the address book stores it when a handle is saved. The record id is -1 until the
// store has assigned one.
class PersonRecord {
public:
    // The longest text a record takes; longer texts (and texts that are not UTF-8) are refused.
    static constexpr size_t kLongestText = 64 * 1024;
    // The largest picture a record takes.
    static constexpr size_t kLargestImage = 16 * 1024 * 1024;

    int32_t recordId() const { return recordId_; }
    void setRecordId(int32_t recordId) { recordId_ = recordId; }

    // The value, or nothing when the record has none.
    const PropertyValue* copyValue(PersonProperty property) const;
    const std::string* stringValue(PersonProperty property) const;
    const MultiValue* multiValue(PersonProperty property) const;
    // Sets the value; refuses one of the wrong kind, an over-long or malformed text.
    bool setValue(PersonProperty property, PropertyValue value);
    // Clears the property; answers whether the record had it.
    bool removeValue(PersonProperty property);

    // "Prefix Given Middle Family Suffix" from the parts present, else the organization;
    // nothing when all of them are empty.
    std::optional<std::string> compositeName() const;

    bool hasImageData() const { return image_.has_value(); }
    const std::optional<std::string>& imageData() const { return image_; }
    // Refuses empty or over-large data.
    bool setImageData(std::string data);
    bool removeImageData();

    // Whether anything was changed since the store read the record.
    bool isChanged() const { return changed_; }
    void markStored() { changed_ = false; }

    const std::map<PersonProperty, PropertyValue>& values() const { return values_; }

private:
    int32_t recordId_ = -1;
    std::map<PersonProperty, PropertyValue> values_;
    std::optional<std::string> image_;
    bool changed_ = false;
};

// Whether a text may go into a record: UTF-8, and not longer than the record takes.
bool isStorableText(const std::string& text);

}  // namespace zarvel::platform
