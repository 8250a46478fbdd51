/*
 * Orders version texts by reading runs of digits as numbers and comparing everything else
 * character by character.
 */
#include "plugins/media/VersionText.h"

#include <cctype>

namespace zarvel::media {

namespace {

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The digit run starting at `at`, without its leading zeros; `at` moves past it.
std::string_view digitRun(std::string_view text, size_t& at)
{
    size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    // Leading zeros are dropped but one digit is always kept: "007" gives "7", "000" gives "0".
    while (start + 1 < at && text[start] == '0')
        ++start;
    return text.substr(start, at - start);
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            auto left = digitRun(a, i);
            auto right = digitRun(b, j);
            // Without leading zeros, a longer run is a larger number, and runs of the same length
            // order as text: "10" comes after "9", "12" before "13".
            if (left.size() != right.size())
                return left.size() < right.size() ? -1 : 1;
            if (int order = left.compare(right))
                return order;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // A text that goes on after the other has ended comes later: "4.0.1" is after "4.0".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

}  // namespace zarvel::media
