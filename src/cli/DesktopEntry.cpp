/*
 * Writes freedesktop .desktop entries. Values are made valid UTF-8 and escaped. The Exec line
 * quotes each argument as the desktop entry format requires and passes the URL as %u, and each URL
 * scheme that passes isValidUrlScheme becomes an x-scheme-handler MIME type. iconThemeFolder maps
 * an icon's width to a folder of the hicolor theme.
 */
#include "cli/DesktopEntry.h"

#include <glib.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <string_view>

namespace zarvel::cli {

std::string desktopValue(std::string_view text)
{
    // The file is UTF-8 throughout; a broken sequence would make the desktop refuse it.
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                    g_free);
    std::string escaped;
    // Backslash, newline, tab and CR become escapes; other control characters and DEL are dropped.
    for (char c : std::string_view(valid.get())) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                escaped += c;
        }
    }
    return escaped;
}

namespace {

// One argument of Exec: quoted when it holds a reserved character, with the characters
// that keep a meaning inside quotes escaped, and "%" doubled so that it is no field code.
std::string execArgument(std::string_view argument)
{
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    static constexpr std::string_view kEscapedInQuotes = "\"`$\\";
    // Example: /opt/my app/zarvel becomes "/opt/my app/zarvel", and 50% becomes 50%% whether it is
    // quoted or not.
    bool needsQuotes = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string quoted;
    if (needsQuotes)
        quoted += '"';
    for (char c : argument) {
        if (needsQuotes && kEscapedInQuotes.find(c) != std::string_view::npos)
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    if (needsQuotes)
        quoted += '"';
    return quoted;
}

}  // namespace

std::filesystem::path iconThemeFolder(bool scalable, int width)
{
    static constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
    std::filesystem::path theme = "hicolor";
    if (scalable)
        return theme / "scalable" / "apps";
    // Picks the smallest listed size at least width wide: 100 gives 128x128, 0 gives 16x16, and
    // anything over 512 gives 512x512.
    int size = kSizes[std::size(kSizes) - 1];
    for (int candidate : kSizes) {
        if (candidate >= width) {
            size = candidate;
            break;
        }
    }
    return theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
}

bool isValidUrlScheme(const std::string& scheme)
{
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
        return false;
    for (char c : scheme) {
        bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        // The 0x80 test rejects bytes that isalnum may accept in a locale other than C.
        if (!allowed || static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::string DesktopEntry::text() const
{
    // %u is where the desktop puts a URL, which run takes as its second positional word. The whole
    // line also goes through desktopValue, which doubles the backslashes execArgument added, so
    // that both escaping layers of Exec hold.
    std::string exec = execArgument(zarvel.string()) + " run " + execArgument(bundle.string()) + " %u";
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        desktopValue(name) +
        "\n"
        "Exec=" +
        desktopValue(exec) +
        "\n"
        "Terminal=false\n"
        "StartupNotify=true\n"
        "Categories=Utility;\n";
    if (comment)
        entry += "Comment=" + desktopValue(*comment) + "\n";
    if (icon)
        entry += "Icon=" + desktopValue(*icon) + "\n";
    std::string mimeTypes;
    // Schemes that fail the check are left out without a message; if none is left, no MimeType
    // line is written.
    for (const auto& scheme : urlSchemes) {
        if (isValidUrlScheme(scheme))
            mimeTypes += "x-scheme-handler/" + scheme + ";";
    }
    if (!mimeTypes.empty())
        entry += "MimeType=" + mimeTypes + "\n";
    return entry;
}

}  // namespace zarvel::cli
