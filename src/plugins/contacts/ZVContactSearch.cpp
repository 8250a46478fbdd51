// Which fields a search returns, and whether one person matches its filter.
#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "bridge/DictionaryExtension.h"
#include "bridge/JsonText.h"
#include "plugins/contacts/ZVContact.h"

namespace zarvel {

using platform::MultiValue;
using platform::PersonProperty;
using platform::PropertyKind;

namespace {

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Case folded, with every combining mark removed after canonical decomposition: "Müller"
// and "MULLER" both fold to "muller". A transliteration ("mueller") is no fold.
std::string foldedText(std::string_view text, bool dropMarks)
{
    // Composed when marks stay, so that "é" is one character that "e" does not match.
    GText decomposed(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()),
                                      dropMarks ? G_NORMALIZE_NFD : G_NORMALIZE_NFC));
    if (!decomposed)
        return {};
    std::string kept;
    for (const gchar* at = decomposed.get(); *at; at = g_utf8_next_char(at)) {
        gunichar character = g_utf8_get_char(at);
        if (dropMarks && g_unichar_ismark(character))
            continue;
        kept.append(at, static_cast<size_t>(g_utf8_next_char(at) - at));
    }
    GText folded(g_utf8_casefold(kept.data(), static_cast<gssize>(kept.size())));
    return folded ? std::string(folded.get()) : std::string();
}

// The filter as an integer, as the id shortcut reads it: white space skipped, an optional
// sign, the digits that follow; 0 without digits.
long long leadingInteger(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT32_MAX)
            return 0;  // larger than any record id
    }
    return negative ? -value : value;
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (const auto& piece : texts)
        text += (text.empty() ? "" : " ") + piece;
    return text;
}

}  // namespace

bool containsFolded(std::string_view text, std::string_view term)
{
    return foldedText(text, true).find(foldedText(term, true)) != std::string::npos;
}

bool containsIgnoringCase(std::string_view text, std::string_view term)
{
    return foldedText(text, false).find(foldedText(term, false)) != std::string::npos;
}

std::string longDateText(double secondsSince1970)
{
    // Birthdays are dates without a time zone: the text is the UTC day, so that no zone
    // west of Greenwich shows the day before.
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> date(
        g_date_time_new_from_unix_utc(static_cast<gint64>(secondsSince1970)), g_date_time_unref);
    if (!date)
        return {};
    GText text(g_date_time_format(date.get(), "%A %e %B %Y %X %Z"));
    return text ? std::string(text.get()) : std::string();
}

std::optional<FieldSelection> ZVContact::calcReturnFields(const Value& fields, platform::Log& log)
{
    FieldSelection selection;
    if (!fields.is_array())
        return std::nullopt;
    if (fields.size() == 1 && fields[0] == "*")
        return defaultFields();
    const auto& objects = defaultObjectAndProperties();
    for (const auto& element : fields) {
        std::string text;
        if (element.is_string())
            text = element.get<std::string>();
        else if (isNumberValue(element))
            text = toJsonText(element.is_boolean() ? Value(element.get<bool>() ? 1 : 0) : element);
        else
            continue;
        auto dot = text.find('.');
        std::string first = text.substr(0, dot);
        std::optional<std::string> second;
        if (dot != std::string::npos) {
            auto end = text.find('.', dot + 1);
            second = text.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
        }
        auto object = objects.find(first);
        if (object != objects.end() && !second) {
            selection[first] = object->second;
        } else if (object != objects.end()) {
            if (w3cToAB(*second) || isW3CtoNull(*second)) {
                auto& list = selection[first];
                if (!list)
                    list.emplace();
                list->push_back(*second);
            } else {
                log.write("Contacts.find -- request for invalid property ignored: " + first + "." + *second);
            }
        } else if (w3cToAB(first) || isW3CtoNull(first)) {
            selection[first] = std::nullopt;
        }
    }
    if (selection.empty())
        return std::nullopt;
    return selection;
}

bool ZVContact::foundValue(const Value& filter, const std::optional<FieldSelection>& fields) const
{
    if (!filter.is_string() || filter.get_ref<const std::string&>().empty())
        return false;
    const std::string& term = filter.get_ref<const std::string&>();
    long long asId = leadingInteger(term);
    if (asId != 0 && asId == record_->recordId())
        return true;
    if (!fields)
        return false;
    auto has = [&fields](const char* field) { return fields->count(field) != 0; };
    auto list = [&fields](const char* field) -> const std::vector<std::string>* {
        auto found = fields->find(field);
        return found != fields->end() && found->second ? &*found->second : nullptr;
    };
    if (has("nickname") && testStringValue(term, "nickname"))
        return true;
    if (const auto* name = list("name")) {
        for (const auto& subField : *name) {
            if (subField == "formatted") {
                auto composite = record_->compositeName();
                if (composite && !composite->empty() && containsIgnoringCase(*composite, term))
                    return true;
            } else if (testStringValue(term, subField)) {
                return true;
            }
        }
    }
    if (const auto* phones = list("phoneNumbers"); phones && searchContactFields(*phones, PersonProperty::Phone, term, false))
        return true;
    if (const auto* emails = list("emails"); emails && searchContactFields(*emails, PersonProperty::Email, term, false))
        return true;
    if (const auto* addresses = list("addresses");
        addresses && searchContactFields(*addresses, PersonProperty::Address, term, true))
        return true;
    if (const auto* ims = list("ims"); ims && searchContactFields(*ims, PersonProperty::InstantMessage, term, true))
        return true;
    if (const auto* organizations = list("organizations")) {
        for (const auto& subField : *organizations) {
            if (testStringValue(term, subField))
                return true;
        }
    }
    if (has("note") && testStringValue(term, "note"))
        return true;
    if (has("birthday") && testDateValue(term, "birthday"))
        return true;
    if (const auto* urls = list("urls"))
        return searchContactFields(*urls, PersonProperty::URL, term, false);
    return false;
}

namespace {

// The searched fields of a selection: everything foundValue looks at besides the id.
bool searchesAnyField(const FieldSelection& fields)
{
    for (const char* field : {"nickname", "note", "birthday"}) {
        if (fields.count(field))
            return true;
    }
    for (const char* field : {"name", "phoneNumbers", "emails", "addresses", "ims", "organizations", "urls"}) {
        auto found = fields.find(field);
        if (found != fields.end() && found->second)
            return true;
    }
    return false;
}

// The longest space-free piece of the filter. Whatever text the filter is found in (values
// joined with spaces included), this piece lies within one value.
std::string longestWord(const std::string& filter)
{
    std::string longest;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t end = filter.find(' ', start);
        if (end == std::string::npos)
            end = filter.size();
        if (end - start > longest.size())
            longest = filter.substr(start, end - start);
        start = end + 1;
    }
    return longest;
}

// Whether every folding finds the word in the same texts. Unicode case folding turns a few
// letters into others (ß into ss, the ligature ﬁ into fi, ſ into s); a simpler folding does
// not, so words that could be met that way are not used to narrow.
bool foldsAlike(const std::string& word)
{
    if (word.empty())
        return false;
    for (char c : word) {
        if (c < 0x21 || c > 0x7E || c == 's' || c == 'S')
            return false;
    }
    std::string lower = word;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ligature : {"ff", "fi", "fl"}) {
        if (lower.find(ligature) != std::string::npos)
            return false;
    }
    return true;
}

}  // namespace

platform::PeopleHint ZVContact::peopleWhoMayMatch(const Value& filter, const std::optional<FieldSelection>& fields)
{
    platform::PeopleHint hint;
    if (!filter.is_string() || filter.get_ref<const std::string&>().empty())
        return hint;
    const std::string& term = filter.get_ref<const std::string&>();
    hint.everyone = false;
    if (long long asId = leadingInteger(term); asId > 0)
        hint.recordId = static_cast<int32_t>(asId);
    if (!fields || !searchesAnyField(*fields))
        return hint;
    // A type word is searched through the entries' labels, which are no stored text.
    std::string word = longestWord(term);
    if (isValidW3ContactType(Value(term)) || !foldsAlike(word)) {
        hint.everyone = true;
        return hint;
    }
    hint.word = word;
    // A date is searched as its text in the user's language: anyone with a birthday may match.
    hint.withBirthday = fields->count("birthday") != 0;
    return hint;
}

bool ZVContact::testStringValue(const std::string& term, const std::string& name) const
{
    auto mapping = w3cToAB(name);
    if (!mapping || !mapping->isProperty() || platform::kindOfProperty(mapping->property) != PropertyKind::String)
        return false;
    const std::string* value = record_->stringValue(mapping->property);
    return value && !value->empty() && containsFolded(*value, term);
}

bool ZVContact::testDateValue(const std::string& term, const std::string& name) const
{
    auto mapping = w3cToAB(name);
    if (!mapping || !mapping->isProperty() || platform::kindOfProperty(mapping->property) != PropertyKind::Date)
        return false;
    const auto* value = record_->copyValue(mapping->property);
    const auto* date = value ? std::get_if<platform::Date>(value) : nullptr;
    return date && containsFolded(longDateText(date->secondsSince1970), term);
}

bool ZVContact::testMultiValueStrings(const std::string& term, PersonProperty property, const std::string& type) const
{
    if (platform::kindOfProperty(property) != PropertyKind::MultiString)
        return false;
    const MultiValue* values = record_->multiValue(property);
    if (!values || (type != "type" && type != "value"))
        return false;
    std::vector<std::string> texts;
    for (const auto& entry : values->entries()) {
        if (type == "type" && entry.label)
            texts.push_back(*entry.label);
        else if (type == "value")
            texts.push_back(std::get<std::string>(entry.value));
    }
    return containsFolded(joined(texts), term);
}

bool ZVContact::searchContactFields(const std::vector<std::string>& subFields, PersonProperty property,
                                    const std::string& filter, bool dictionaries) const
{
    // The term a sub-field is searched for: a "type" is searched through the label of a
    // valid type, and skipped for any other filter.
    auto termFor = [&filter](const std::string& subField) -> std::optional<std::string> {
        if (subField != "type")
            return filter;
        if (!isValidW3ContactType(Value(filter)))
            return std::nullopt;
        return convertContactTypeToPropertyLabel(Value(filter));
    };
    if (!dictionaries) {
        for (const auto& subField : subFields) {
            auto term = termFor(subField);
            if (term && testMultiValueStrings(*term, property, subField))
                return true;
        }
        return false;
    }
    const MultiValue* values = record_->multiValue(property);
    if (!values)
        return false;
    for (const auto& entry : values->entries()) {
        const auto* dictionary = std::get_if<platform::EntryDictionary>(&entry.value);
        for (const auto& subField : subFields) {
            auto mapping = w3cToAB(subField);
            auto term = termFor(subField);
            if (!dictionary || !mapping || mapping->kind != W3CMapping::Kind::Key || !term)
                continue;
            auto found = dictionary->find(mapping->key);
            if (found != dictionary->end() && containsFolded(found->second, *term))
                return true;
        }
    }
    return false;
}

}  // namespace zarvel
