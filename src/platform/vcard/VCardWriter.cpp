/*
 * Writes a PersonRecord into an address-book contact by setting each modelled field through
 * e_contact_set and rebuilding the multi-value attributes. writePersonIntoContact first reads the
 * contact back into a PersonRecord and groups its TEL, EMAIL, URL, ADR and IM attributes by
 * property, both before anything is written. writeEntries uses that snapshot to compare each new
 * entry with the one that carried the same identifier, and reuses the old attribute when the entry
 * is unchanged. The small helpers turn record values into libebook structures, which the
 * unique_ptr aliases free on every return path.
 */
#include <libebook-contacts/libebook-contacts.h>

#include <cmath>
#include <map>
#include <memory>

#include "platform/vcard/VCardRecord.h"

namespace zarvel::platform::vcard {

namespace {

// Deleter that lets unique_ptr release libebook structures through their own free functions.
template <typename T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* value) const { Free(value); }
};
using NamePtr = std::unique_ptr<EContactName, Freeing<EContactName, e_contact_name_free>>;
using DatePtr = std::unique_ptr<EContactDate, Freeing<EContactDate, e_contact_date_free>>;
using PhotoPtr = std::unique_ptr<EContactPhoto, Freeing<EContactPhoto, e_contact_photo_free>>;

// An empty string counts as absent, so callers clear the field instead of storing an empty value.
const std::string* textOf(const PersonRecord& person, PersonProperty property)
{
    const std::string* text = person.stringValue(property);
    return text && !text->empty() ? text : nullptr;
}

void writeText(EContact* contact, EContactField field, const PersonRecord& person, PersonProperty property)
{
    const std::string* text = textOf(person, property);
    // A null value clears the field on the contact.
    e_contact_set(contact, field, text ? text->c_str() : nullptr);
}

gchar* copyOf(const PersonRecord& person, PersonProperty property)
{
    const std::string* text = textOf(person, property);
    return text ? g_strdup(text->c_str()) : nullptr;
}

void writeName(EContact* contact, const PersonRecord& person)
{
    // Each part is a g_strdup copy or null, and it is released together with the name structure.
    NamePtr name(e_contact_name_new());
    name->given = copyOf(person, PersonProperty::FirstName);
    name->family = copyOf(person, PersonProperty::LastName);
    name->additional = copyOf(person, PersonProperty::MiddleName);
    name->prefixes = copyOf(person, PersonProperty::Prefix);
    name->suffixes = copyOf(person, PersonProperty::Suffix);
    // With no part set, the name attribute is cleared rather than written as an empty structured
    // name. The full name is set separately from compositeName and may be cleared as well.
    bool empty = !name->given && !name->family && !name->additional && !name->prefixes && !name->suffixes;
    e_contact_set(contact, E_CONTACT_NAME, empty ? nullptr : name.get());
    auto fullName = person.compositeName();
    e_contact_set(contact, E_CONTACT_FULL_NAME, fullName ? fullName->c_str() : nullptr);
}

// Birthdays are floating dates in the address book: the day of the instant in UTC.
void writeBirthday(EContact* contact, const PersonRecord& person)
{
    // Only a Date value counts; a missing birthday, or a value of another type, clears the field.
    const PropertyValue* value = person.copyValue(PersonProperty::Birthday);
    const Date* date = value ? std::get_if<Date>(value) : nullptr;
    // The seconds are floored, so a pre-1970 instant with a fraction stays on its own day: -0.5
    // floors to -1, which is 1969-12-31 in UTC, while truncation would give 1970-01-01. A null
    // result, from no date or a value outside GLib's range, clears the field.
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> utc(
        date ? g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(date->secondsSince1970))) : nullptr,
        g_date_time_unref);
    if (!utc) {
        e_contact_set(contact, E_CONTACT_BIRTH_DATE, nullptr);
        return;
    }
    DatePtr birthday(e_contact_date_new());
    // GLib gives the month and the day counting from 1, and they are stored unchanged.
    birthday->year = static_cast<guint>(g_date_time_get_year(utc.get()));
    birthday->month = static_cast<guint>(g_date_time_get_month(utc.get()));
    birthday->day = static_cast<guint>(g_date_time_get_day_of_month(utc.get()));
    e_contact_set(contact, E_CONTACT_BIRTH_DATE, birthday.get());
}

void writePhoto(EContact* contact, const PersonRecord& person)
{
    const auto& image = person.imageData();
    // An unchanged picture stays where the address book keeps it.
    if (image && photoBytesOf(contact) == image)
        return;
    if (!image) {
        e_contact_set(contact, E_CONTACT_PHOTO, nullptr);
        return;
    }
    auto bytes = reinterpret_cast<const guchar*>(image->data());
    // The content type is guessed from the bytes alone, with no file name. When GLib names no MIME
    // type, the photo is labelled image/jpeg.
    std::unique_ptr<gchar, decltype(&g_free)> type(g_content_type_guess(nullptr, bytes, image->size(), nullptr),
                                                   g_free);
    std::unique_ptr<gchar, decltype(&g_free)> mime(g_content_type_get_mime_type(type.get()), g_free);
    PhotoPtr photo(e_contact_photo_new());
    photo->type = E_CONTACT_PHOTO_TYPE_INLINED;
    e_contact_photo_set_inlined(photo.get(), bytes, image->size());
    e_contact_photo_set_mime_type(photo.get(), mime ? mime.get() : "image/jpeg");
    e_contact_set(contact, E_CONTACT_PHOTO, photo.get());
}

// The vCard TYPE words of a label: the reverse of labelOfTypes. A custom label is kept as
// the word it was read from.
std::vector<std::string> typesOfLabel(const std::optional<std::string>& label)
{
    // HOME+FAX and WORK+FAX become two TYPE words each, matching the pairs labelOfTypes reads.
    static const std::map<std::string, std::vector<std::string>> kTypes = {
        {labels::kWork, {"WORK"}},   {labels::kHome, {"HOME"}},           {labels::kOther, {"OTHER"}},
        {labels::kMobile, {"CELL"}}, {labels::kHomeFax, {"HOME", "FAX"}}, {labels::kWorkFax, {"WORK", "FAX"}},
        {labels::kPager, {"PAGER"}}, {labels::kHomePage, {"HOMEPAGE"}},
    };
    // No label, or an empty one, writes no TYPE parameter.
    if (!label || label->empty())
        return {};
    if (auto known = kTypes.find(*label); known != kTypes.end())
        return known->second;
    return {*label};
}

// The IM attribute of a service; a service the address book has no attribute for is kept
// under Jabber, which reads back as the same type ("other").
std::string imAttributeOf(const EntryDictionary& entry)
{
    auto service = entry.find(keys::kService);
    // Looks for the attribute whose service equals the entry's service. An entry with no service
    // key never matches and falls through to Jabber.
    for (const auto& [name, known] : imServices()) {
        if (service != entry.end() && service->second == known)
            return name;
    }
    return EVC_X_JABBER;
}

std::string valueOf(const EntryDictionary& entry, const char* key)
{
    // A missing key gives an empty part, so every ADR part is written even when the address lacks
    // it.
    auto found = entry.find(key);
    return found == entry.end() ? std::string() : found->second;
}

EVCardAttribute* newAttribute(PersonProperty property, const MultiValueEntry& entry)
{
    static const std::map<PersonProperty, const char*> kNames = {
        {PersonProperty::Phone, EVC_TEL},
        {PersonProperty::Email, EVC_EMAIL},
        {PersonProperty::URL, EVC_URL},
        {PersonProperty::Address, EVC_ADR},
    };
    EVCardAttribute* attribute = nullptr;
    // Phone, email and URL entries carry plain text. An address is a dictionary of parts, and any
    // other dictionary is taken as an instant-message entry.
    if (const auto* text = std::get_if<std::string>(&entry.value)) {
        attribute = e_vcard_attribute_new(nullptr, kNames.at(property));
        e_vcard_attribute_add_value(attribute, text->c_str());
    } else if (property == PersonProperty::Address) {
        const auto& address = std::get<EntryDictionary>(entry.value);
        // The first two parts are looked up under an empty key, so they stay empty unless the
        // dictionary holds an entry under that key.
        attribute = e_vcard_attribute_new(nullptr, EVC_ADR);
        // ADR's seven parts: post office box, extended, street, locality, region, postal code, country.
        for (const char* key : {"", "", keys::kStreet, keys::kCity, keys::kState, keys::kZIP, keys::kCountry})
            e_vcard_attribute_add_value(attribute, valueOf(address, key).c_str());
    } else {
        const auto& im = std::get<EntryDictionary>(entry.value);
        attribute = e_vcard_attribute_new(nullptr, imAttributeOf(im).c_str());
        e_vcard_attribute_add_value(attribute, valueOf(im, keys::kUsername).c_str());
    }
    // An IM entry labelled other is written with no TYPE parameter, while phone, email, URL and
    // address entries labelled other write OTHER.
    bool isIM = property == PersonProperty::InstantMessage;
    for (const auto& type : typesOfLabel(isIM && entry.label == labels::kOther ? std::nullopt : entry.label))
        e_vcard_attribute_add_param_with_value(attribute, e_vcard_attribute_param_new(EVC_TYPE), type.c_str());
    return attribute;
}

// Replaces the attributes of one multi-value property by the person's entries, in order.
void writeEntries(EContact* contact, PersonProperty property, const PersonRecord& person, const PersonRecord& before,
                  const std::vector<EVCardAttribute*>& originals)
{
    // All new attributes are built first and the originals are removed only afterwards, because
    // reused attributes are copied from the originals.
    std::vector<EVCardAttribute*> fresh;
    const MultiValue* now = person.multiValue(property);
    const MultiValue* was = before.multiValue(property);
    for (const auto& entry : now ? now->entries() : std::vector<MultiValueEntry>{}) {
        EVCardAttribute* attribute = nullptr;
        // index is a position in before's entries and is also used as a position in originals, so
        // both must list the property's entries in the contact's attribute order. An entry reuses
        // its attribute only if its identifier existed and it compares equal to the entry read
        // before. Example: with identifiers 3 and 7, where 7's number changed, attribute 0 is
        // copied and the second one is built fresh.
        int index = was ? was->indexForIdentifier(entry.identifier) : -1;
        if (index >= 0 && was->at(static_cast<size_t>(index)) == entry && static_cast<size_t>(index) < originals.size())
            attribute = e_vcard_attribute_copy(originals[static_cast<size_t>(index)]);
        else
            attribute = newAttribute(property, entry);
        // Removing the parameter first leaves exactly one identifier on the attribute, whether it
        // was copied or new. That identifier is what lets later reads give the entry the same
        // identifier again.
        e_vcard_attribute_remove_param(attribute, kEntryIdParameter);
        e_vcard_attribute_add_param_with_value(attribute, e_vcard_attribute_param_new(kEntryIdParameter),
                                               std::to_string(entry.identifier).c_str());
        fresh.push_back(attribute);
    }
    // The rebuilt attributes are appended at the end of the card, so these properties move after
    // the contact's other attributes. A person with no entries just loses the property.
    for (EVCardAttribute* original : originals)
        e_vcard_remove_attribute(E_VCARD(contact), original);
    for (EVCardAttribute* attribute : fresh)
        e_vcard_append_attribute(E_VCARD(contact), attribute);
}

}  // namespace

void writePersonIntoContact(const PersonRecord& person, EContact* contact)
{
    // Read before any write, so that before and originals describe the contact as it is stored;
    // writeEntries relies on this to find unchanged entries.
    PersonRecord before = personFromContact(contact);
    std::map<PersonProperty, std::vector<EVCardAttribute*>> originals;
    // These are pointers into the card's own attribute list, grouped by property in card order.
    // writeEntries removes them only after it has copied the ones it reuses.
    for (GList* item = e_vcard_get_attributes(E_VCARD(contact)); item; item = item->next) {
        auto* attribute = static_cast<EVCardAttribute*>(item->data);
        if (auto property = multiValuePropertyOf(e_vcard_attribute_get_name(attribute)))
            originals[*property].push_back(attribute);
    }
    writeName(contact, person);
    writeText(contact, E_CONTACT_NICKNAME, person, PersonProperty::Nickname);
    writeText(contact, E_CONTACT_ORG, person, PersonProperty::Organization);
    writeText(contact, E_CONTACT_ORG_UNIT, person, PersonProperty::Department);
    writeText(contact, E_CONTACT_TITLE, person, PersonProperty::JobTitle);
    writeText(contact, E_CONTACT_NOTE, person, PersonProperty::Note);
    writeBirthday(contact, person);
    writePhoto(contact, person);
    // A property that has no attributes gets an empty list through operator[], so its new entries
    // are simply appended.
    for (auto property : {PersonProperty::Phone, PersonProperty::Email, PersonProperty::URL, PersonProperty::Address,
                          PersonProperty::InstantMessage})
        writeEntries(contact, property, person, before, originals[property]);
}

}  // namespace zarvel::platform::vcard
