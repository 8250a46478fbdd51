#pragma once

#include <string_view>

namespace zarvel::media {

// Compares two version texts the way people read them: runs of digits by their value,
// everything else character by character ("10.2" is later than "4.0", "4.0" equals "4.0").
// Negative, 0 or positive as `a` comes before, with or after `b`.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace zarvel::media
