/*
 * Reads stored settings values as booleans the way the platform does, for the boolean entries of
 * the settings dictionary.
 */
#include "host/SettingsValues.h"

#include <cctype>

namespace zarvel {

bool booleanReading(const Value& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (!value.is_string())
        return false;
    // Only the first character that is not white space decides: "  yes" is true, "0" and "no" are
    // false, and an empty or all-space text is false.
    for (char c : value.get_ref<const std::string&>()) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

bool boolSetting(const Value& settings, std::string_view key, bool absentDefault)
{
    if (!settings.is_object())
        return absentDefault;
    auto entry = settings.find(key);
    return entry == settings.end() ? absentDefault : booleanReading(*entry);
}

}  // namespace zarvel
