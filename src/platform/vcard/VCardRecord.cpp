/*
 * Converts vCard text into PersonRecord values. personsFromVCards cuts the text into cards, hands
 * each to the address book library's parser and passes the resulting contact to personFromContact.
 * That function reads single-valued fields through EContact getters, then walks the raw attributes
 * for phones, emails, URLs, addresses and instant-message handles, gathering them per property
 * with a label from their TYPE parameters and an entry identifier. storeEntries then turns each
 * property's list into one multi-value with unique identifiers.
 */
#include "platform/vcard/VCardRecord.h"

#include <libebook-contacts/libebook-contacts.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace zarvel::platform::vcard {

namespace {

// Lets unique_ptr release the contact's GObject reference.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Upper-cases byte by byte, through unsigned char so bytes above 127 stay valid for toupper; the
// length never changes.
std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Upper-cased so TYPE values in any case match labelOfTypes; one entry per parameter value, in
// order.
std::vector<std::string> typesOf(EVCardAttribute* attribute)
{
    std::vector<std::string> types;
    for (GList* value = e_vcard_attribute_get_param(attribute, EVC_TYPE); value; value = value->next)
        types.push_back(upper(static_cast<const char*>(value->data)));
    return types;
}

// Accepts only a whole decimal number from 0 to INT32_MAX: "12" gives 12, while "12a" or "-1" give
// nothing.
std::optional<int32_t> identifierOf(EVCardAttribute* attribute)
{
    GList* values = e_vcard_attribute_get_param(attribute, kEntryIdParameter);
    if (!values || !values->data)
        return std::nullopt;
    char* end = nullptr;
    long identifier = std::strtol(static_cast<const char*>(values->data), &end, 10);
    if (*end != '\0' || identifier < 0 || identifier > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(identifier);
}

// Only the first value is read; an attribute without values gives an empty string.
std::string firstValue(EVCardAttribute* attribute)
{
    GList* values = e_vcard_attribute_get_values(attribute);
    return values && values->data ? static_cast<const char*>(values->data) : "";
}

// ADR's seven parts: post office box, extended, street, locality, region, postal code, country.
EntryDictionary addressOf(EVCardAttribute* attribute)
{
    // Null keys drop the post office box and extended parts; parts past the seventh and empty
    // parts are not stored.
    static const char* const kKeys[] = {nullptr, nullptr, keys::kStreet, keys::kCity,
                                        keys::kState, keys::kZIP, keys::kCountry};
    EntryDictionary address;
    size_t part = 0;
    for (GList* value = e_vcard_attribute_get_values(attribute); value && part < 7; value = value->next, ++part) {
        const char* text = static_cast<const char*>(value->data);
        if (kKeys[part] && text && *text)
            address[kKeys[part]] = text;
    }
    return address;
}

struct PendingEntry {
    std::variant<std::string, EntryDictionary> value;
    std::optional<std::string> label;
    std::optional<int32_t> identifier;
};

// Entries that carry no identifier or repeat one take fresh numbers starting above the largest
// given: identifiers 3, none, 3 become 3, 4, 5.
void storeEntries(PersonRecord& person, PersonProperty property, const std::vector<PendingEntry>& pending)
{
    if (pending.empty())
        return;
    int32_t next = 0;
    for (const auto& entry : pending) {
        if (entry.identifier)
            next = std::max(next, *entry.identifier + 1);
    }
    MultiValue values(kindOfProperty(property));
    std::vector<int32_t> used;
    for (const auto& entry : pending) {
        int32_t identifier = entry.identifier.value_or(-1);
        // A copied card can repeat an identifier: the second one gets a fresh one.
        if (identifier < 0 || std::find(used.begin(), used.end(), identifier) != used.end())
            identifier = next++;
        used.push_back(identifier);
        values.addEntry({entry.value, entry.label, identifier});
    }
    person.setValue(property, std::move(values));
}

// An empty string is treated as absent, so the property stays unset.
void readText(PersonRecord& person, EContact* contact, EContactField field, PersonProperty property)
{
    const char* text = static_cast<const char*>(e_contact_get_const(contact, field));
    if (text && *text)
        person.setValue(property, std::string(text));
}

void readName(PersonRecord& person, EContact* contact)
{
    // e_contact_get hands back a name the deleter frees; only non-empty parts are set.
    std::unique_ptr<EContactName, decltype(&e_contact_name_free)> name(
        static_cast<EContactName*>(e_contact_get(contact, E_CONTACT_NAME)), e_contact_name_free);
    if (!name)
        return;
    std::pair<const char*, PersonProperty> parts[] = {
        {name->given, PersonProperty::FirstName},  {name->family, PersonProperty::LastName},
        {name->additional, PersonProperty::MiddleName}, {name->prefixes, PersonProperty::Prefix},
        {name->suffixes, PersonProperty::Suffix},
    };
    for (const auto& [text, property] : parts) {
        if (text && *text)
            person.setValue(property, std::string(text));
    }
}

void readBirthday(PersonRecord& person, EContact* contact)
{
    std::unique_ptr<EContactDate, decltype(&e_contact_date_free)> date(
        static_cast<EContactDate*>(e_contact_get(contact, E_CONTACT_BIRTH_DATE)), e_contact_date_free);
    // A date with any part zero is skipped; otherwise the birthday is stored as the Unix seconds
    // of midnight UTC on that day.
    if (!date || date->year == 0 || date->month == 0 || date->day == 0)
        return;
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> utc(
        g_date_time_new_utc(static_cast<gint>(date->year), static_cast<gint>(date->month),
                            static_cast<gint>(date->day), 0, 0, 0),
        g_date_time_unref);
    // g_date_time_new_utc gives null for a day it cannot build, such as month 13, and then nothing
    // is stored.
    if (utc)
        person.setValue(PersonProperty::Birthday, Date{static_cast<double>(g_date_time_to_unix(utc.get()))});
}

}  // namespace

const std::map<std::string, const char*>& imServices()
{
    // An attribute whose upper-cased name is one of these keys becomes an instant-message entry
    // with that service.
    static const std::map<std::string, const char*> services = {
        {"X-AIM", labels::kServiceAIM}, {"X-ICQ", labels::kServiceICQ},     {"X-JABBER", labels::kServiceJabber},
        {"X-MSN", labels::kServiceMSN}, {"X-YAHOO", labels::kServiceYahoo},
    };
    return services;
}

std::optional<PersonProperty> multiValuePropertyOf(const std::string& attributeName)
{
    // Compared case-insensitively against the library's attribute names.
    std::string name = upper(attributeName);
    if (name == EVC_TEL)
        return PersonProperty::Phone;
    if (name == EVC_EMAIL)
        return PersonProperty::Email;
    if (name == EVC_URL)
        return PersonProperty::URL;
    if (name == EVC_ADR)
        return PersonProperty::Address;
    if (imServices().count(name))
        return PersonProperty::InstantMessage;
    return std::nullopt;
}

std::optional<std::string> photoBytesOf(EContact* contact)
{
    std::unique_ptr<EContactPhoto, decltype(&e_contact_photo_free)> photo(
        static_cast<EContactPhoto*>(e_contact_get(contact, E_CONTACT_PHOTO)), e_contact_photo_free);
    if (!photo)
        return std::nullopt;
    // Inlined photos are copied as they are; a URI photo is read from the local file it names.
    if (photo->type == E_CONTACT_PHOTO_TYPE_INLINED && photo->data.inlined.data)
        return std::string(reinterpret_cast<const char*>(photo->data.inlined.data), photo->data.inlined.length);
    // The address book keeps photos as files beside its database.
    if (photo->type != E_CONTACT_PHOTO_TYPE_URI || !photo->data.uri)
        return std::nullopt;
    std::unique_ptr<char, decltype(&g_free)> path(g_filename_from_uri(photo->data.uri, nullptr, nullptr), g_free);
    // A URI that is not a local file name gives no path, and so no photo.
    if (!path)
        return std::nullopt;
    std::ifstream file(path.get(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // A file that cannot be opened or fails while reading gives no photo.
    if (!file.is_open() || file.bad())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> labelOfTypes(const std::vector<std::string>& types)
{
    auto has = [&types](const char* type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    // FAX wins over every other type: with WORK it is the work fax, otherwise the home fax.
    if (has("FAX"))
        return std::string(has("WORK") ? labels::kWorkFax : labels::kHomeFax);
    // Checked in this fixed order, so {"WORK", "CELL"} gives the mobile label.
    for (auto [type, label] : {std::pair{"CELL", labels::kMobile}, std::pair{"PAGER", labels::kPager},
                               std::pair{"HOME", labels::kHome}, std::pair{"WORK", labels::kWork},
                               std::pair{"OTHER", labels::kOther}, std::pair{"HOMEPAGE", labels::kHomePage}}) {
        if (has(type))
            return std::string(label);
    }
    // Otherwise the first type other than VOICE, PREF or INTERNET is kept as its upper-cased text,
    // so {"VOICE", "X-MAIN"} gives "X-MAIN".
    for (const auto& type : types) {
        if (type != "VOICE" && type != "PREF" && type != "INTERNET")
            return type;
    }
    return std::nullopt;
}

PersonRecord personFromContact(EContact* contact)
{
    PersonRecord person;
    readName(person, contact);
    readText(person, contact, E_CONTACT_NICKNAME, PersonProperty::Nickname);
    readText(person, contact, E_CONTACT_ORG, PersonProperty::Organization);
    readText(person, contact, E_CONTACT_ORG_UNIT, PersonProperty::Department);
    readText(person, contact, E_CONTACT_TITLE, PersonProperty::JobTitle);
    readText(person, contact, E_CONTACT_NOTE, PersonProperty::Note);
    readBirthday(person, contact);
    if (auto photo = photoBytesOf(contact))
        person.setImageData(std::move(*photo));
    // Keyed by property, so properties are stored in enum order while entries keep the card's
    // order.
    std::map<PersonProperty, std::vector<PendingEntry>> entries;
    for (GList* item = e_vcard_get_attributes(E_VCARD(contact)); item; item = item->next) {
        auto* attribute = static_cast<EVCardAttribute*>(item->data);
        std::string name = upper(e_vcard_attribute_get_name(attribute));
        auto label = labelOfTypes(typesOf(attribute));
        auto identifier = identifierOf(attribute);
        // Attributes of any other name are skipped here; instant-message entries without a label
        // get the Other label.
        if (name == EVC_TEL)
            entries[PersonProperty::Phone].push_back({firstValue(attribute), label, identifier});
        else if (name == EVC_EMAIL)
            entries[PersonProperty::Email].push_back({firstValue(attribute), label, identifier});
        else if (name == EVC_URL)
            entries[PersonProperty::URL].push_back({firstValue(attribute), label, identifier});
        else if (name == EVC_ADR)
            entries[PersonProperty::Address].push_back({addressOf(attribute), label, identifier});
        else if (auto service = imServices().find(name); service != imServices().end())
            entries[PersonProperty::InstantMessage].push_back(
                {EntryDictionary{{keys::kUsername, firstValue(attribute)}, {keys::kService, service->second}},
                 label.value_or(labels::kOther), identifier});
    }
    for (const auto& [property, pending] : entries)
        storeEntries(person, property, pending);
    person.markStored();
    return person;
}

std::vector<PersonRecord> personsFromVCards(std::string_view text)
{
    std::vector<PersonRecord> persons;
    // Cards are cut at their END lines; each one is read by the address book's own parser.
    std::string folded = upper(text);
    // Searches an upper-cased copy, so markers in any case are found, and the offsets apply to the
    // original text because upper keeps every byte in place.
    for (size_t begin = folded.find("BEGIN:VCARD"); begin != std::string::npos;
         begin = folded.find("BEGIN:VCARD", begin + 1)) {
        size_t end = folded.find("END:VCARD", begin);
        // With no END after this BEGIN there is none after any later BEGIN either, so the loop can
        // stop.
        if (end == std::string::npos)
            break;
        // Adds 9, the length of "END:VCARD", so the slice keeps the whole end marker.
        std::string card(text.substr(begin, end + 9 - begin));
        std::unique_ptr<EContact, ObjectUnref> contact(e_contact_new_from_vcard(card.c_str()));
        // A card the parser turns into no contact is skipped.
        if (contact)
            persons.push_back(personFromContact(contact.get()));
    }
    return persons;
}

}  // namespace zarvel::platform::vcard
