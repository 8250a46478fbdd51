#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel::cli {

// What the desktop needs to know to list an app bundle among the user's applications and
// to hand it the URLs of its schemes.
struct DesktopEntry {
    std::string name;
    std::filesystem::path zarvel;  // the zarvel executable, absolute
    std::filesystem::path bundle;  // the bundle folder, absolute
    std::vector<std::string> urlSchemes;
    // The icon's name in the icon theme (installed there from the bundle's icon), if any.
    std::optional<std::string> icon;
    // A line about what the app does, shown beside its name.
    std::optional<std::string> comment = std::nullopt;

    // The text of the .desktop file. It starts the app with `zarvel run BUNDLE %u`, so a
    // URL of one of its schemes becomes the launch URL, or goes to the running app.
    std::string text() const;
};

// Where under the icons folder a bundle's icon goes: "hicolor/scalable/apps" for an SVG,
// else the hicolor size folder that fits a picture of that width (the next size up, at most
// 512), so that the theme never has to enlarge it.
// A value of type string or localestring: the escapes of the format, and no other control
// characters, so that nothing can start a line (a key) of its own.
std::string desktopValue(std::string_view text);

std::filesystem::path iconThemeFolder(bool scalable, int width);

// Whether the text is a URL scheme (a letter, then letters, digits, "+", "-", "."): only
// such a name can be a MIME type suffix without changing the meaning of the file.
bool isValidUrlScheme(const std::string& scheme);

}  // namespace zarvel::cli
