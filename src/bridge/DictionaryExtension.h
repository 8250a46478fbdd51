#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/Value.h"

namespace zarvel {

// A bound for integerValueForKey: `location` is the minimum and `length` the maximum
// itself (not location + length).
struct Range {
    int32_t location;
    int32_t length;
};

// The operations every plugin uses to read a command's options. They accept any value:
// on something that is not a dictionary every key counts as absent.

// Whether the text stored under `key` equals `expected`, ignoring letter case. Absent
// keys and values that are not text answer no.
bool existsValue(const Value& dictionary, std::string_view expected, std::string_view key);

// The value under `key` read as an integer (text: its leading decimal integer; number:
// truncated toward zero; true/false: 1/0), or `defaultValue` when the key is absent or
// holds a list, dictionary or null; then clamped to the range.
int32_t integerValueForKey(const Value& dictionary, std::string_view key, int32_t defaultValue, Range range);

// Sets each flag given to whether the value under `key` is of that kind; an absent key
// leaves every flag as it was. Always answers yes: the flags carry the information.
bool typeValueForKey(const Value& dictionary, std::string_view key, bool* isArray, bool* isNull, bool* isNumber,
                     bool* isString);

bool valueForKeyIsArray(const Value& dictionary, std::string_view key);
bool valueForKeyIsNull(const Value& dictionary, std::string_view key);
bool valueForKeyIsString(const Value& dictionary, std::string_view key);
// JSON true and false count as numbers.
bool valueForKeyIsNumber(const Value& dictionary, std::string_view key);

// A new dictionary with the same values under the lower-case form of each key. When two
// keys differ only in case, the one that sorts last wins.
Value dictionaryWithLowercaseKeys(const Value& dictionary);

// The lower-case form of a whole text, as service names and settings keys are compared.
std::string lowercaseText(std::string_view text);

// True for JSON numbers and for true/false, which count as numbers everywhere.
inline bool isNumberValue(const Value& value)
{
    return value.is_number() || value.is_boolean();
}

}  // namespace zarvel
