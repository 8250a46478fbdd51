/*
 * Replaces printf-style placeholders in a format with the given texts in one left-to-right pass:
 * placeholderLength decides what counts as a placeholder, and formatText either substitutes the
 * next value or copies the character.
 */
#include "bridge/Format.h"

#include <cctype>

namespace zarvel {

namespace {

// Length of the placeholder at `format[at]` ('%' included), or 0 when there is none.
size_t placeholderLength(std::string_view format, size_t at)
{
    // Flags, width, precision and 'l' modifiers are skipped, so "%-5.2ld" is one placeholder of
    // length 7.
    size_t i = at + 1;
    while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.' ||
                                 format[i] == '-' || format[i] == 'l'))
        ++i;
    if (i < format.size() && std::string_view("@dsifu").find(format[i]) != std::string_view::npos)
        return i - at + 1;
    return 0;
}

}  // namespace

std::string formatText(std::string_view format, std::initializer_list<std::string_view> values)
{
    size_t length = format.size();
    for (auto value : values)
        length += value.size();
    std::string out;
    out.reserve(length);
    auto value = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t length = placeholderLength(format, i);
        // A '%' that starts no recognized placeholder, or any placeholder left once the values run
        // out, is copied as it is.
        if (length == 0 || value == values.end()) {
            out += format[i];
            continue;
        }
        out += *value++;
        // Skips the rest of the placeholder; the loop's ++i then steps past its last character.
        i += length - 1;
    }
    return out;
}

}  // namespace zarvel
