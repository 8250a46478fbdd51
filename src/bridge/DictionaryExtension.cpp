/*
 * Implements the option readers plugins use on a command's dictionary, all built on one lookup
 * that treats a non-object as having no keys. Text comparison and lower-casing use GLib's UTF-8
 * case functions when every input is valid UTF-8, and otherwise fall back to an exact comparison
 * or to ASCII-only lower-casing. Integer reads saturate at the int32 bounds before the caller's
 * range clamp, so no input can overflow.
 */
#include "bridge/DictionaryExtension.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

namespace zarvel {

namespace {

using GCharPtr = std::unique_ptr<gchar, decltype(&g_free)>;

// Every public reader goes through here, so a list, text or null in place of the dictionary
// answers as if the key were absent.
const Value* lookUp(const Value& dictionary, std::string_view key)
{
    if (!dictionary.is_object())
        return nullptr;
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &*found;
}

// g_utf8_casefold returns a newly allocated string, which the GCharPtr frees with g_free; the
// caller must pass valid UTF-8.
GCharPtr caseFolded(std::string_view text)
{
    return GCharPtr(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())), g_free);
}

// Example: 3000000000 becomes INT32_MAX and -3000000000 becomes INT32_MIN.
int32_t saturate(long long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The leading decimal integer after white space and an optional sign; 0 without one.
int32_t leadingInteger(const std::string& text)
{
    // strtoll reports overflow only through errno, so errno is reset first; on ERANGE the result's
    // sign picks the bound. Example: " 42abc" gives 42 and "abc" gives 0.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return value < 0 ? INT32_MIN : INT32_MAX;
    return saturate(value);
}

int32_t truncatedNumber(const Value& number)
{
    if (number.is_boolean())
        return number.get<bool>() ? 1 : 0;
    // Unsigned integers are capped at INT32_MAX before the cast to long long, since values above
    // LLONG_MAX would turn negative.
    if (number.is_number_integer())
        return number.is_number_unsigned() ? saturate(static_cast<long long>(std::min<uint64_t>(
                                                 number.get<uint64_t>(), static_cast<uint64_t>(INT32_MAX))))
                                           : saturate(number.get<int64_t>());
    // The bounds are checked before the cast because converting an out-of-range double to int32_t
    // is undefined; the cast truncates toward zero, so -2.7 gives -2.
    double value = number.get<double>();
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

bool existsValue(const Value& dictionary, std::string_view expected, std::string_view key)
{
    const Value* stored = lookUp(dictionary, key);
    if (!stored || !stored->is_string())
        return false;
    const auto& text = stored->get_ref<const std::string&>();
    // Case folding needs valid UTF-8 on both sides; otherwise only a byte-exact match counts.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        !g_utf8_validate(expected.data(), static_cast<gssize>(expected.size()), nullptr))
        return text == expected;
    // Both sides are folded, so "YES" matches "yes"; the two folded temporaries are freed at the
    // end of the statement.
    return std::strcmp(caseFolded(text).get(), caseFolded(expected).get()) == 0;
}

int32_t integerValueForKey(const Value& dictionary, std::string_view key, int32_t defaultValue, Range range)
{
    int32_t value = defaultValue;
    if (const Value* stored = lookUp(dictionary, key)) {
        if (stored->is_string())
            value = leadingInteger(stored->get_ref<const std::string&>());
        else if (isNumberValue(*stored))
            value = truncatedNumber(*stored);
    }
    // The clamp applies to the default as well. Example: with range {0, 100}, a stored 250 and a
    // default of 250 both give 100.
    if (value < range.location)
        value = range.location;
    if (value > range.length)
        value = range.length;
    return value;
}

bool typeValueForKey(const Value& dictionary, std::string_view key, bool* isArray, bool* isNull, bool* isNumber,
                     bool* isString)
{
    if (const Value* stored = lookUp(dictionary, key)) {
        if (isString)
            *isString = stored->is_string();
        if (isNull)
            *isNull = stored->is_null();
        if (isArray)
            *isArray = stored->is_array();
        if (isNumber)
            *isNumber = isNumberValue(*stored);
    }
    // The answer is yes whether or not the key exists, so callers must preset the flags to tell an
    // absent key apart.
    return true;
}

bool valueForKeyIsArray(const Value& dictionary, std::string_view key)
{
    const Value* stored = lookUp(dictionary, key);
    return stored && stored->is_array();
}

bool valueForKeyIsNull(const Value& dictionary, std::string_view key)
{
    const Value* stored = lookUp(dictionary, key);
    return stored && stored->is_null();
}

bool valueForKeyIsString(const Value& dictionary, std::string_view key)
{
    const Value* stored = lookUp(dictionary, key);
    return stored && stored->is_string();
}

bool valueForKeyIsNumber(const Value& dictionary, std::string_view key)
{
    const Value* stored = lookUp(dictionary, key);
    return stored && isNumberValue(*stored);
}

std::string lowercaseText(std::string_view text)
{
    // Pure ASCII and invalid UTF-8 take the byte loop, which changes only A to Z; g_utf8_strdown
    // handles the rest, where lower-casing may change the byte length.
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string lower(text);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return lower;
    }
    GCharPtr lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), g_free);
    return std::string(lower.get());
}

Value dictionaryWithLowercaseKeys(const Value& dictionary)
{
    Value lowered = Value::object();
    if (!dictionary.is_object())
        return lowered;
    // operator[] overwrites, so of two keys that lower to the same text, the one items() visits
    // later replaces the earlier one.
    for (const auto& [key, value] : dictionary.items())
        lowered[lowercaseText(key)] = value;
    return lowered;
}

}  // namespace zarvel
