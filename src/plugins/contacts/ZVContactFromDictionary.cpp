// A contact object from the page written into the person record, creating or updating.
#include "bridge/DictionaryExtension.h"
#include "bridge/JsonText.h"
#include "plugins/contacts/ZVContact.h"

namespace zarvel {

using platform::EntryDictionary;
using platform::MultiValue;
using platform::PersonProperty;
using platform::PropertyKind;

namespace {

int32_t propertyId(PersonProperty property)
{
    return static_cast<int32_t>(property);
}

std::string describe(const Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return isAbsent(value) ? std::string("(null)") : toJsonText(value);
}

// Gives the absent marker when `object` is not an object or lacks the member, so callers can chain
// lookups without type checks: `member(photos[0], "value")` on a photos array whose first item is
// a string yields absent, not an error.
Value member(const Value& object, const char* name)
{
    if (!object.is_object())
        return absentValue();
    auto found = object.find(name);
    return found == object.end() ? absentValue() : *found;
}

// Both a missing member and an explicit JSON null count as not given, so the setters leave the
// property as it is for either.
bool isPresent(const Value& value)
{
    return !isAbsent(value) && !value.is_null();
}

// A list item's entry identifier: a number >= 0, else none.
std::optional<int32_t> entryIdentifier(const Value& item)
{
    Value id = member(item, "id");
    if (!isNumberValue(id))
        return std::nullopt;
    double number = numberValue(id);
    // Rejects negatives, NaN and values past the int32 range; fractions are truncated (3.7 gives
    // 3) and a boolean true reads as identifier 1 through numberValue.
    if (!(number >= 0) || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(number);
}

// The sub-fields of an address or instant-message entry.
const std::vector<std::string>& dictionarySubFields(PersonProperty property)
{
    // at() and find()->second assume both tables hold this property's field; it is only reached
    // for addresses and instant messages.
    const std::string& field = ZVContact::defaultABtoW3C().at(property);
    return ZVContact::defaultObjectAndProperties().find(field)->second;
}

// translateW3Dict: the entry for the store, or nothing when it would be empty. Sub-values
// that are not strings are handed over as their JSON text.
std::optional<EntryDictionary> translateW3Dict(const Value& item, PersonProperty property)
{
    EntryDictionary result;
    for (const auto& subField : dictionarySubFields(property)) {
        Value value = member(item, subField.c_str());
        if (!isPresent(value))
            continue;
        std::string text = value.is_string() ? value.get<std::string>() : toJsonText(value);
        // A type-like sub-field is replaced by its store label; a non-string value there has no
        // label and becomes the empty string.
        if (ZVContact::needsConversion(subField)) {
            text = ZVContact::convertContactTypeToPropertyLabel(value).value_or("");
            // An instant-message entry of type "other", or of a service no one knows, has
            // an empty service.
            if (property == PersonProperty::InstantMessage && text == platform::labels::kOther)
                text.clear();
        }
        // Relies on every sub-field of the entry having a key mapping in the W3C table.
        result[ZVContact::w3cToAB(subField)->key] = std::move(text);
    }
    // An item with none of its sub-fields present (or all null) yields nothing, and the callers
    // then skip it.
    if (result.empty())
        return std::nullopt;
    return result;
}

// addToMultiValue:fromDictionary: appends (value, label from "type") when a value is given.
bool addToMultiValue(MultiValue& values, const Value& item, platform::Log& log)
{
    Value value = member(item, "value");
    if (!isPresent(value))
        return false;
    // The label is empty when "type" is absent, null or not a string; the entry is still added
    // with no label.
    auto label = ZVContact::convertContactTypeToPropertyLabel(member(item, "type"));
    // The store takes text only; anything else is refused like any other bad value.
    if (!value.is_string() || !values.addValueAndLabel(value.get<std::string>(), label)) {
        log.write("Error setting Value: " + describe(value) + " and label: " + label.value_or("(null)"));
        return false;
    }
    return true;
}

MultiValue stringMultiValueFromArray(const Value& items, platform::Log& log)
{
    // Items that fail are logged by addToMultiValue and dropped; the rest are kept in order, so an
    // empty array yields an empty multi-value.
    MultiValue values(PropertyKind::MultiString);
    for (const auto& item : items)
        addToMultiValue(values, item, log);
    return values;
}

MultiValue dictMultiValueFromArray(const Value& items, PersonProperty property, platform::Log& log)
{
    MultiValue values(PropertyKind::MultiDictionary);
    for (const auto& item : items) {
        auto entry = translateW3Dict(item, property);
        if (!entry)
            continue;
        // Only addresses take their label from "type"; an instant message's type has already
        // become its service key, so its label stays "other". A null type on an address is not
        // absent and gives no label at all.
        std::optional<std::string> label = platform::labels::kOther;
        Value type = member(item, "type");
        if (property == PersonProperty::Address && !isAbsent(type))
            label = ZVContact::convertContactTypeToPropertyLabel(type);
        if (!values.addValueAndLabel(*entry, label))
            log.write("Error setting Value: " + toJsonText(Value(*entry)) + " and label: " + label.value_or("(null)"));
    }
    return values;
}

}  // namespace

// Repeats setPhoto's checks so that the caller reads exactly the URL setPhoto will pass to
// readPhoto: only the first photo counts, and under an update an empty URL means removal, so
// nothing is read. On create an empty URL is still returned.
std::optional<std::string> ZVContact::photoURLToRead(const Value& contact, bool asUpdate)
{
    Value photos = member(contact, "photos");
    if (!photos.is_array() || photos.empty())
        return std::nullopt;
    Value url = member(photos[0], "value");
    if (!url.is_string() || (asUpdate && url.get_ref<const std::string&>().empty()))
        return std::nullopt;
    return url.get<std::string>();
}

bool ZVContact::setFromContactDict(const Value& contact, bool asUpdate, const PhotoReader& readPhoto,
                                   platform::Log& log)
{
    if (!contact.is_object())
        return false;
    Value name = member(contact, "name");
    if (name.is_object()) {
        // The formatted name is skipped, so it never reaches the record; every other name
        // sub-field must map to a property.
        for (const auto& subField : defaultObjectAndProperties().find("name")->second) {
            if (subField != "formatted")
                setValue(member(name, subField.c_str()), w3cToAB(subField)->property, asUpdate, log);
        }
    }
    Value nickname = member(contact, "nickname");
    // displayName is written to the nickname property only when nickname is null and no name
    // object is given.
    if (!nickname.is_null())
        setValue(nickname, PersonProperty::Nickname, asUpdate, log);
    else if (!name.is_object())
        setValue(member(contact, "displayName"), PersonProperty::Nickname, asUpdate, log);
    for (auto [field, property] : {std::pair{"phoneNumbers", PersonProperty::Phone},
                                   std::pair{"emails", PersonProperty::Email}, std::pair{"urls", PersonProperty::URL}}) {
        if (Value items = member(contact, field); items.is_array())
            setMultiValueStrings(items, property, asUpdate, log);
    }
    for (auto [field, property] : {std::pair{"addresses", PersonProperty::Address},
                                   std::pair{"ims", PersonProperty::InstantMessage}}) {
        if (Value items = member(contact, field); items.is_array())
            setMultiValueDictionary(items, property, asUpdate, log);
    }
    Value organizations = member(contact, "organizations");
    // Only the first organization is written, and only when it is an object.
    if (organizations.is_array() && !organizations.empty() && organizations[0].is_object()) {
        setValue(member(organizations[0], "name"), PersonProperty::Organization, asUpdate, log);
        setValue(member(organizations[0], "title"), PersonProperty::JobTitle, asUpdate, log);
        setValue(member(organizations[0], "department"), PersonProperty::Department, asUpdate, log);
    }
    Value birthday = member(contact, "birthday");
    // A numeric birthday is in milliseconds and is passed on as seconds: 86400000 becomes 86400,
    // one day after 1970.
    if (isNumberValue(birthday))
        setValue(Value(numberValue(birthday) / 1000.0), PersonProperty::Birthday, asUpdate, log);
    else if (birthday.is_string())
        setValue(birthday, PersonProperty::Birthday, asUpdate, log);
    // Failures of the earlier steps are only logged; the result is the photo step's alone.
    setValue(member(contact, "note"), PersonProperty::Note, asUpdate, log);
    return setPhoto(member(contact, "photos"), asUpdate, readPhoto, log);
}

bool ZVContact::setValue(const Value& value, PersonProperty property, bool asUpdate, platform::Log& log)
{
    // Absent or null leaves the property untouched and counts as success.
    if (!isPresent(value))
        return true;
    bool stored = false;
    // Only an update treats an empty string as removal; on create the empty string itself is
    // stored.
    if (asUpdate && value.is_string() && value.get_ref<const std::string&>().empty()) {
        record_->removeValue(property);
        stored = true;
    } else if (platform::kindOfProperty(property) == PropertyKind::Date && isNumberValue(value)) {
        // Only the birthday step hands a number here: seconds since 1970.
        stored = record_->setValue(property, platform::Date{numberValue(value)});
    } else if (value.is_string()) {
        stored = record_->setValue(property, value.get<std::string>());
    }
    // A value of no usable kind (a number for a text property, an object) stores nothing and is
    // logged here.
    if (!stored)
        log.write("error setting " + std::to_string(propertyId(property)) + " property");
    return stored;
}

bool ZVContact::setMultiValue(MultiValue value, PersonProperty property, platform::Log& log)
{
    // Replaces the whole property with `value`, so edits to an existing list must be made on a
    // copy and passed back entirely.
    if (record_->setValue(property, std::move(value)))
        return true;
    log.write("Error setting value for property: " + std::to_string(propertyId(property)));
    return false;
}

bool ZVContact::removeProperty(PersonProperty property, platform::Log& log)
{
    // Removing a property the record does not have leaves it as asked.
    record_->removeValue(property);
    return true;
}

bool ZVContact::setMultiValueStrings(const Value& items, PersonProperty property, bool asUpdate, platform::Log& log)
{
    const MultiValue* existing = record_->multiValue(property);
    // With no existing list, an update builds the list from the items, as a create does; an empty
    // array removes it under an update but stores an empty list on create.
    if (!asUpdate || !existing) {
        if (asUpdate && items.empty())
            return removeProperty(property, log);
        return setMultiValue(stringMultiValueFromArray(items, log), property, log);
    }
    if (items.empty())
        return removeProperty(property, log);
    MultiValue copy = *existing;
    for (const auto& item : items) {
        Value value = member(item, "value");
        auto label = convertContactTypeToPropertyLabel(member(item, "type"));
        if (!isPresent(value))
            continue;
        auto identifier = entryIdentifier(item);
        // An item without an identifier, or with one the list does not have, is appended as a new
        // entry.
        int index = identifier ? copy.indexForIdentifier(*identifier) : -1;
        if (index < 0) {
            addToMultiValue(copy, item, log);
            continue;
        }
        // An empty string removes the matching entry; later items still find theirs by identifier,
        // not by position.
        if (value.is_string() && value.get_ref<const std::string&>().empty()) {
            copy.removeValueAndLabelAtIndex(static_cast<size_t>(index));
            continue;
        }
        const auto& entry = copy.at(static_cast<size_t>(index));
        const auto* old = std::get_if<std::string>(&entry.value);
        // The value is replaced only when it differs: old "555" with new "555" is left alone, and
        // a non-string value such as 42 is logged, not stored.
        if ((!value.is_string() || !old || *old != value.get<std::string>()) &&
            !(value.is_string() && copy.replaceValueAtIndex(static_cast<size_t>(index), value.get<std::string>())))
            log.write("Error setting Value: " + describe(value) + " and label: " + label.value_or("(null)"));
        // The label follows the item even when the item gives none: an entry labelled home,
        // updated without a type, loses its label.
        if (!entry.label || entry.label != label)
            copy.replaceLabelAtIndex(static_cast<size_t>(index), label);
    }
    return setMultiValue(std::move(copy), property, log);
}

bool ZVContact::setMultiValueDictionary(const Value& items, PersonProperty property, bool asUpdate,
                                        platform::Log& log)
{
    const MultiValue* existing = record_->multiValue(property);
    // Under an update an empty array removes the property, whether or not the record had it.
    if (asUpdate && items.empty())
        return removeProperty(property, log);
    if (!asUpdate || !existing)
        return setMultiValue(dictMultiValueFromArray(items, property, log), property, log);
    MultiValue copy = *existing;
    const auto& subFields = dictionarySubFields(property);
    for (const auto& item : items) {
        auto identifier = entryIdentifier(item);
        int index = identifier ? copy.indexForIdentifier(*identifier) : -1;
        if (index < 0) {
            auto entry = translateW3Dict(item, property);
            if (!entry)
                continue;
            Value type = member(item, "type");
            std::optional<std::string> label = platform::labels::kOther;
            std::string typeText = platform::labels::kOther;
            // Here a null type keeps the other label, unlike the create path.
            if (property == PersonProperty::Address && isPresent(type)) {
                label = convertContactTypeToPropertyLabel(type);
                typeText = describe(type);
            }
            log.write("typeValue: " + typeText);
            if (!copy.addValueAndLabel(*entry, label))
                log.write("Error setting Value: " + toJsonText(Value(*entry)) + " and label: " +
                          label.value_or("(null)"));
            continue;
        }
        auto at = static_cast<size_t>(index);
        bool labelChanged = false;
        Value type = member(item, "type");
        // The label changes only for a non-empty string type; a missing or empty type keeps the
        // entry's label.
        if (type.is_string() && !type.get_ref<const std::string&>().empty()) {
            auto label = convertContactTypeToPropertyLabel(type);
            if (label != copy.at(at).label) {
                copy.replaceLabelAtIndex(at, label);
                labelChanged = true;
            }
        }
        const auto* old = std::get_if<EntryDictionary>(&copy.at(at).value);
        EntryDictionary updated;
        // Merges sub-field by sub-field: an absent sub-field keeps its old value, a non-empty
        // string replaces it, and null, an empty string or any other value drops it. An entry
        // holding sub-fields a and b, updated with a "" and no b, keeps only b.
        for (const auto& subField : subFields) {
            const std::string key = w3cToAB(subField)->key;
            Value value = member(item, subField.c_str());
            if (isAbsent(value)) {
                if (old && old->count(key))
                    updated[key] = old->at(key);
            } else if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
                updated[key] = needsConversion(subField)
                                   ? convertContactTypeToPropertyLabel(value).value_or("")
                                   : value.get<std::string>();
            }
        }
        // An entry left with no sub-fields is removed, unless its label just changed; then it
        // keeps its old value under the new label.
        if (!updated.empty()) {
            if (!copy.replaceValueAtIndex(at, updated))
                log.write("Error setting Value: " + toJsonText(Value(updated)) + " and label: " +
                          copy.at(at).label.value_or("(null)"));
        } else if (!labelChanged) {
            copy.removeValueAndLabelAtIndex(at);
        }
    }
    return setMultiValue(std::move(copy), property, log);
}

bool ZVContact::setPhoto(const Value& photos, bool asUpdate, const PhotoReader& readPhoto, platform::Log& log)
{
    // Anything but an array leaves the image as it is.
    if (!photos.is_array())
        return true;
    if (photos.empty())
        return asUpdate ? record_->removeImageData() : true;
    Value url = member(photos[0], "value");
    if (!url.is_string())
        return true;
    if (asUpdate && url.get_ref<const std::string&>().empty())
        return record_->removeImageData();
    // Without a reader the content has no bytes, so the step is logged with an empty description
    // and still succeeds.
    PhotoContent content = readPhoto ? readPhoto(url.get<std::string>()) : PhotoContent{};
    // A URL that could not be read is only logged and does not fail the call; only the record
    // refusing the image returns false.
    if (!content.bytes) {
        log.write("error setting contact image: " + content.errorDescription);
        return true;
    }
    // Empty content leaves the current image in place.
    if (content.bytes->empty())
        return true;
    if (!record_->setImageData(std::move(*content.bytes))) {
        log.write("error setting contact image: ");
        return false;
    }
    return true;
}

}  // namespace zarvel
