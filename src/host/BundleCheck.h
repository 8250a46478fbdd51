#pragma once

#include <string>
#include <vector>

#include "host/Bundle.h"

namespace zarvel {

// A fault of a bundle, named for the developer who has to fix it: the file, what is wrong
// and where.
struct BundleProblem {
    std::string text;
    // Running anyway would do harm: a broken Info.plist would give the app another id, and
    // so other folders for its data.
    bool stopsTheApp = false;
};

// Looks at the files every app reads at launch: Info.plist, Zarvel.plist, Settings.plist
// and the start page. The host's launch still logs its own texts for the same faults.
std::vector<BundleProblem> checkBundle(const Bundle& bundle, const std::string& startPage);

}  // namespace zarvel
