/*
 * Holds the tables that translate between W3C contact field names and the address book's
 * properties and keys, plus the conversions between W3C type words and entry labels. The tables
 * live in one Defaults object, built on the first call to any default accessor and shared by every
 * ZVContact. releaseDefaults frees that object and the next access rebuilds it, so references
 * returned earlier must not be kept across that call. Field names are matched exactly, while
 * incoming type words are compared without regard to case.
 */
#include "plugins/contacts/ZVContact.h"

#include <algorithm>
#include <array>
#include <utility>

#include "bridge/DictionaryExtension.h"

namespace zarvel {

using platform::PersonProperty;
namespace labels = platform::labels;
namespace keys = platform::keys;

namespace {

// The tables of every ZVContact, built on first use. releaseDefaults drops them at the
// app's end; the next use builds them again.
struct Defaults {
    // Maps an address-book property, or an address key, to its W3C name; address keys share this
    // map with properties.
    std::map<ABName, std::string> abToW3C;
    // Maps a W3C name to what it reads: a whole property, a key inside an entry's dictionary, or
    // nothing.
    std::map<std::string, W3CMapping, std::less<>> w3cToAB;
    std::vector<std::string> w3cToNull;
    // Each W3C object field, with the sub-fields it may hold.
    std::map<std::string, std::vector<std::string>, std::less<>> objectAndProperties;
    // Every field a request may ask for: the objects with their sub-fields, plus nickname,
    // birthday and note with none.
    FieldSelection fields;
};

std::unique_ptr<Defaults>& defaultsCache()
{
    // Function-local, so the cache exists from the first call, whatever the static initialization
    // order.
    static std::unique_ptr<Defaults> cache;
    return cache;
}

W3CMapping property(PersonProperty id)
{
    return {W3CMapping::Kind::Property, id, {}};
}

W3CMapping key(const char* name)
{
    return {W3CMapping::Kind::Key, PersonProperty::Nickname, name};
}

W3CMapping nullMarker()
{
    return {W3CMapping::Kind::Null, PersonProperty::Nickname, {}};
}

std::unique_ptr<Defaults> buildDefaults()
{
    auto defaults = std::make_unique<Defaults>();
    defaults->abToW3C = {
        {PersonProperty::Nickname, "nickname"},
        {PersonProperty::FirstName, "givenName"},
        {PersonProperty::LastName, "familyName"},
        {PersonProperty::MiddleName, "middleName"},
        {PersonProperty::Prefix, "honorificPrefix"},
        {PersonProperty::Suffix, "honorificSuffix"},
        {PersonProperty::Phone, "phoneNumbers"},
        {PersonProperty::Address, "addresses"},
        {std::string(keys::kStreet), "streetAddress"},
        {std::string(keys::kCity), "locality"},
        {std::string(keys::kState), "region"},
        {std::string(keys::kZIP), "postalCode"},
        {std::string(keys::kCountry), "country"},
        {PersonProperty::Email, "emails"},
        {PersonProperty::InstantMessage, "ims"},
        {PersonProperty::Organization, "organizations"},
        {PersonProperty::JobTitle, "title"},
        {PersonProperty::Department, "department"},
        {PersonProperty::Birthday, "birthday"},
        {PersonProperty::URL, "urls"},
        {PersonProperty::Note, "note"},
    };
    // Several names lead to one property: organizations and name both read Organization. value and
    // type read IM entry keys, and pref and id map to the null kind.
    defaults->w3cToAB = {
        {"nickname", property(PersonProperty::Nickname)},
        {"givenName", property(PersonProperty::FirstName)},
        {"familyName", property(PersonProperty::LastName)},
        {"middleName", property(PersonProperty::MiddleName)},
        {"honorificPrefix", property(PersonProperty::Prefix)},
        {"honorificSuffix", property(PersonProperty::Suffix)},
        {"phoneNumbers", property(PersonProperty::Phone)},
        {"addresses", property(PersonProperty::Address)},
        {"streetAddress", key(keys::kStreet)},
        {"locality", key(keys::kCity)},
        {"region", key(keys::kState)},
        {"postalCode", key(keys::kZIP)},
        {"country", key(keys::kCountry)},
        {"emails", property(PersonProperty::Email)},
        {"ims", property(PersonProperty::InstantMessage)},
        {"organizations", property(PersonProperty::Organization)},
        // The organization's name; the top-level "name" object is never looked up here.
        {"name", property(PersonProperty::Organization)},
        {"title", property(PersonProperty::JobTitle)},
        {"department", property(PersonProperty::Department)},
        {"birthday", property(PersonProperty::Birthday)},
        {"note", property(PersonProperty::Note)},
        {"urls", property(PersonProperty::URL)},
        {"value", key(keys::kUsername)},
        {"type", key(keys::kService)},
        {"pref", nullMarker()},
        {"id", nullMarker()},
    };
    // Names that are answered as null rather than looked up.
    defaults->w3cToNull = {"displayName", "categories", "formatted"};
    defaults->objectAndProperties = {
        {"name", {"givenName", "familyName", "middleName", "honorificPrefix", "honorificSuffix", "formatted"}},
        {"addresses", {"streetAddress", "locality", "region", "postalCode", "country"}},
        {"organizations", {"name", "title", "department"}},
        {"phoneNumbers", {"type", "value", "pref"}},
        {"emails", {"type", "value", "pref"}},
        {"photos", {"type", "value", "pref"}},
        {"urls", {"type", "value", "pref"}},
        {"ims", {"value", "type"}},
    };
    // Object fields select their sub-fields. The three plain fields get nullopt, meaning the whole
    // value with no sub-field list.
    for (const auto& [field, subFields] : defaults->objectAndProperties)
        defaults->fields[field] = subFields;
    for (const char* field : {"nickname", "birthday", "note"})
        defaults->fields[field] = std::nullopt;
    return defaults;
}

const Defaults& defaults()
{
    auto& cache = defaultsCache();
    // Built lazily, so a release by releaseDefaults is undone by the next use.
    if (!cache)
        cache = buildDefaults();
    return *cache;
}

// W3C types and their labels, in the order the two conversions try them.
constexpr std::array<std::pair<const char*, const char*>, 10> kTypeToLabel{{
    {"work", labels::kWork},
    {"home", labels::kHome},
    {"other", labels::kOther},
    {"mobile", labels::kMobile},
    {"pager", labels::kPager},
    {"aim", labels::kServiceAIM},
    {"icq", labels::kServiceICQ},
    {"msn", labels::kServiceMSN},
    {"yahoo", labels::kServiceYahoo},
    {"profile", labels::kHomePage},
}};

// Maps a label to a W3C type by exact comparison: both fax labels give fax, and the Jabber service
// label gives other. The first matching row wins.
constexpr std::array<std::pair<const char*, const char*>, 13> kLabelToType{{
    {labels::kMobile, "mobile"},
    {labels::kHomeFax, "fax"},
    {labels::kWorkFax, "fax"},
    {labels::kPager, "pager"},
    {labels::kHome, "home"},
    {labels::kWork, "work"},
    {labels::kOther, "other"},
    {labels::kServiceAIM, "aim"},
    {labels::kServiceICQ, "icq"},
    {labels::kServiceJabber, "other"},
    {labels::kServiceMSN, "msn"},
    {labels::kServiceYahoo, "yahoo"},
    {labels::kHomePage, "profile"},
}};

// The types a page may send. fax and profile are not among them, although the label conversion can
// produce them.
constexpr std::array<const char*, 9> kValidTypes{"work", "home", "other", "mobile", "pager",
                                                 "aim",  "icq",  "msn",   "yahoo"};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Compares after lowercasing both sides, so Mobile matches mobile.
    return lowercaseText(a) == lowercaseText(b);
}

}  // namespace

// A new contact starts with its own empty record; the second constructor shares a record the
// caller holds.
ZVContact::ZVContact() : record_(std::make_shared<platform::PersonRecord>()) {}

ZVContact::ZVContact(std::shared_ptr<platform::PersonRecord> record) : record_(std::move(record)) {}

const std::map<ABName, std::string>& ZVContact::defaultABtoW3C()
{
    return defaults().abToW3C;
}

const std::map<std::string, W3CMapping, std::less<>>& ZVContact::defaultW3CtoAB()
{
    return defaults().w3cToAB;
}

const std::vector<std::string>& ZVContact::defaultW3CtoNull()
{
    return defaults().w3cToNull;
}

const std::map<std::string, std::vector<std::string>, std::less<>>& ZVContact::defaultObjectAndProperties()
{
    return defaults().objectAndProperties;
}

const FieldSelection& ZVContact::defaultFields()
{
    return defaults().fields;
}

void ZVContact::releaseDefaults()
{
    defaultsCache().reset();
}

// Exact match on the W3C name; an unknown name gives nothing, which differs from a null-kind
// mapping.
std::optional<W3CMapping> ZVContact::w3cToAB(std::string_view name)
{
    const auto& table = defaultW3CtoAB();
    auto found = table.find(name);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

bool ZVContact::isW3CtoNull(std::string_view name)
{
    const auto& names = defaultW3CtoNull();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::string> ZVContact::convertContactTypeToPropertyLabel(const Value& type)
{
    // A non-string type gives no label, and an unknown word gives labels::kOther. Example: "HOME"
    // matches home without regard to case and gives labels::kHome, while "fax" has no row and
    // gives kOther.
    if (!type.is_string())
        return std::nullopt;
    const auto& text = type.get_ref<const std::string&>();
    for (const auto& [name, label] : kTypeToLabel) {
        if (equalsIgnoringCase(text, name))
            return std::string(label);
    }
    return std::string(labels::kOther);
}

std::optional<std::string> ZVContact::convertPropertyLabelToContactType(const std::optional<std::string>& label)
{
    // No label gives no type; any label outside the table, custom ones included, gives other.
    if (!label)
        return std::nullopt;
    for (const auto& [known, type] : kLabelToType) {
        if (*label == known)
            return std::string(type);
    }
    return std::string("other");
}

bool ZVContact::isValidW3ContactType(const Value& type)
{
    if (!type.is_string())
        return false;
    const auto& text = type.get_ref<const std::string&>();
    // Case is ignored, so MSN is valid.
    return std::any_of(kValidTypes.begin(), kValidTypes.end(),
                       [&text](const char* valid) { return equalsIgnoringCase(text, valid); });
}

bool ZVContact::needsConversion(std::string_view subField)
{
    // Only the type sub-field is translated between W3C words and labels.
    return subField == "type";
}

}  // namespace zarvel
