#pragma once

#include <filesystem>
#include <optional>

namespace zarvel::cli {

// `zarvel install [BUNDLE]`: lists the bundle among the user's applications with a .desktop
// file in $XDG_DATA_HOME/applications, which also registers the bundle's URL schemes
// (Info.plist CFBundleURLTypes), so that opening such a URL starts the app or hands the
// URL to the running one. The bundle's icon.svg or icon.png goes into the user's icon theme.
// Without BUNDLE the current folder is used when it is a bundle (it has a Zarvel.plist);
// otherwise the command refuses. Answers the exit code.
int installBundle(const std::optional<std::filesystem::path>& bundle);

// `zarvel uninstall [BUNDLE]`: removes that file and the icon again.
int uninstallBundle(const std::optional<std::filesystem::path>& bundle);

}  // namespace zarvel::cli
