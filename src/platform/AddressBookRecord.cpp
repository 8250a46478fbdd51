/*
 * Validates and holds a person's values in memory. kindOfProperty fixes which value shape each
 * property takes, and every setter checks text with isStorableText before writing. A MultiValue
 * holds entries of one shape with identifiers that survive index shifts. PersonRecord keeps one
 * value per property and sets its changed flag on each accepted edit, which is what save looks at.
 */
#include "platform/AddressBookRecord.h"

#include <glib.h>

#include <algorithm>

namespace zarvel::platform {

PropertyKind kindOfProperty(PersonProperty property)
{
    switch (property) {
    case PersonProperty::Birthday:
        return PropertyKind::Date;
    case PersonProperty::Phone:
    case PersonProperty::Email:
    case PersonProperty::URL:
        return PropertyKind::MultiString;
    case PersonProperty::Address:
    case PersonProperty::InstantMessage:
        return PropertyKind::MultiDictionary;
    // Every other property, from the name parts to Note, holds a single string.
    default:
        return PropertyKind::String;
    }
}

bool isStorableText(const std::string& text)
{
    // The limit is in bytes, not characters: 30,000 three-byte characters make 90,000 bytes, over
    // the 65,536 allowed.
    return text.size() <= PersonRecord::kLongestText && g_utf8_validate(text.data(), text.size(), nullptr);
}

namespace {

bool isStorableValue(const std::variant<std::string, EntryDictionary>& value)
{
    if (auto* text = std::get_if<std::string>(&value))
        return isStorableText(*text);
    const auto& dictionary = std::get<EntryDictionary>(value);
    // A dictionary passes only when every value does; its keys are not checked.
    return std::all_of(dictionary.begin(), dictionary.end(),
                       [](const auto& member) { return isStorableText(member.second); });
}

bool isStorableLabel(const std::optional<std::string>& label)
{
    return !label || isStorableText(*label);
}

}  // namespace

int MultiValue::indexForIdentifier(int32_t identifier) const
{
    for (size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].identifier == identifier)
            return static_cast<int>(index);
    }
    return -1;
}

bool MultiValue::fitsKind(const std::variant<std::string, EntryDictionary>& value) const
{
    bool isString = std::holds_alternative<std::string>(value);
    // A MultiString takes only strings; a multi-value of any other kind takes only dictionaries.
    return (kind_ == PropertyKind::MultiString) == isString && isStorableValue(value);
}

bool MultiValue::addValueAndLabel(std::variant<std::string, EntryDictionary> value, std::optional<std::string> label)
{
    if (!fitsKind(value) || !isStorableLabel(label))
        return false;
    // One past the largest identifier in use: an identifier of a removed entry may still be
    // known to a page, but the largest live one keeps growing, so a new entry never takes
    // the identifier of a live one.
    int32_t identifier = 0;
    for (const auto& entry : entries_)
        identifier = std::max(identifier, entry.identifier + 1);
    entries_.push_back({std::move(value), std::move(label), identifier});
    return true;
}

void MultiValue::addEntry(MultiValueEntry entry)
{
    // No check of shape, text or identifier: the entry comes as the store gave it.
    entries_.push_back(std::move(entry));
}

bool MultiValue::replaceValueAtIndex(size_t index, std::variant<std::string, EntryDictionary> value)
{
    if (index >= entries_.size() || !fitsKind(value))
        return false;
    // Label and identifier stay; only the value changes.
    entries_[index].value = std::move(value);
    return true;
}

void MultiValue::replaceLabelAtIndex(size_t index, std::optional<std::string> label)
{
    // With no return value, a bad index or unstorable label is simply ignored.
    if (index < entries_.size() && isStorableLabel(label))
        entries_[index].label = std::move(label);
}

void MultiValue::removeValueAndLabelAtIndex(size_t index)
{
    // Later entries move down one index but keep their identifiers.
    if (index < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

const PropertyValue* PersonRecord::copyValue(PersonProperty property) const
{
    auto found = values_.find(property);
    // The pointer is into the record's own map, so removeValue of that property leaves it
    // dangling.
    return found == values_.end() ? nullptr : &found->second;
}

const std::string* PersonRecord::stringValue(PersonProperty property) const
{
    const PropertyValue* value = copyValue(property);
    // Also nothing when the property holds another shape, such as a Date.
    return value ? std::get_if<std::string>(value) : nullptr;
}

const MultiValue* PersonRecord::multiValue(PersonProperty property) const
{
    const PropertyValue* value = copyValue(property);
    return value ? std::get_if<MultiValue>(value) : nullptr;
}

bool PersonRecord::setValue(PersonProperty property, PropertyValue value)
{
    PropertyKind kind = kindOfProperty(property);
    bool fits = false;
    // A multi-value only needs its own kind to match; its entries are not rechecked here.
    if (auto* text = std::get_if<std::string>(&value))
        fits = kind == PropertyKind::String && isStorableText(*text);
    else if (std::holds_alternative<Date>(value))
        fits = kind == PropertyKind::Date;
    else
        fits = std::get<MultiValue>(value).kind() == kind;
    if (!fits)
        return false;
    values_[property] = std::move(value);
    // Set even when the new value equals the old one.
    changed_ = true;
    return true;
}

bool PersonRecord::removeValue(PersonProperty property)
{
    // Removing a property the record lacks is no change, so changed_ stays as it was.
    if (values_.erase(property) == 0)
        return false;
    changed_ = true;
    return true;
}

std::optional<std::string> PersonRecord::compositeName() const
{
    std::string name;
    for (auto property : {PersonProperty::Prefix, PersonProperty::FirstName, PersonProperty::MiddleName,
                          PersonProperty::LastName, PersonProperty::Suffix}) {
        const std::string* part = stringValue(property);
        // Prefix P, first name F, empty middle name and last name L give "P F L"; empty parts add
        // no space.
        if (part && !part->empty())
            name += (name.empty() ? "" : " ") + *part;
    }
    if (name.empty()) {
        // Reached only when every name part is absent or empty; an empty organization also leads
        // to nothing.
        if (const std::string* organization = stringValue(PersonProperty::Organization))
            name = *organization;
    }
    if (name.empty())
        return std::nullopt;
    return name;
}

bool PersonRecord::setImageData(std::string data)
{
    // Size in bytes: exactly 16,777,216 is accepted, one byte more refused.
    if (data.empty() || data.size() > kLargestImage)
        return false;
    image_ = std::move(data);
    changed_ = true;
    return true;
}

bool PersonRecord::removeImageData()
{
    // Removing a picture the person does not have leaves the record as asked: success.
    if (image_) {
        image_.reset();
        changed_ = true;
    }
    return true;
}

}  // namespace zarvel::platform
