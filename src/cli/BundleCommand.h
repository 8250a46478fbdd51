#pragma once

#include "cli/CommandLine.h"

namespace zarvel::cli {

// `zarvel bundle --check|--deb|--flatpak BUNDLE [--out DIR]`: checks the bundle as an app to
// ship (the checks `run` and `install` make too, with its faults as errors), then builds its
// Debian package or writes its Flatpak manifest. Answers the exit code: 1 when the bundle
// has faults or the output cannot be made.
int bundleCommand(const BundleOptions& options);

}  // namespace zarvel::cli
