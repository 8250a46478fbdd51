#pragma once

#include <vector>

#include "bridge/Value.h"

namespace zarvel {

// Interface orientation numbers: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
// "UISupportedInterfaceOrientations" names mapped to numbers in order; unknown names are
// skipped; never empty (portrait when nothing is known).
std::vector<int> parseInterfaceOrientations(const Value& names);

// The angle the page sees for an orientation: 4 → -90, 3 → 90, 2 → 180, else 0.
int pageAngle(int orientation);

}  // namespace zarvel
