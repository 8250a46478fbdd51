/*
 * Builds the texts of an app's Debian package: its control file, its AppStream metainfo and a
 * /bin/sh launcher. Text that comes from the bundle passes through the helpers first: validUtf8
 * replaces bad bytes, singleLine folds control characters and runs of spaces, xmlText escapes
 * markup, paragraphs splits a description at blank lines, and shellQuoted makes a word the shell
 * reads literally. controlFile and metainfoFile both split the description with paragraphs, so it
 * reads the same in both.
 */
#include "cli/PackageTexts.h"

#include <glib.h>

#include <cctype>
#include <memory>

namespace zarvel::cli {

namespace {

std::string validUtf8(std::string_view text)
{
    // GLib answers a new string with invalid sequences replaced by U+FFFD; it is copied into the
    // std::string and then freed by the unique_ptr.
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                    g_free);
    return valid.get();
}

bool isControl(unsigned char c)
{
    // The bytes of a multi-byte UTF-8 character are all 0x80 or more, so only single ASCII
    // controls match.
    return c < 0x20 || c == 0x7f;
}

std::string trimmed(const std::string& text)
{
    // Only spaces are trimmed, since singleLine has already turned every other control character
    // into one.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A single-quoted word of the shell: nothing inside is special but the quote itself.
std::string shellQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string debianPackageName(const std::string& appId)
{
    std::string name = "zarvel-app-";
    for (char c : appId) {
        auto u = static_cast<unsigned char>(c);
        // Any other character becomes '-', and letters are lowered: "Com.Example_App" gives
        // "zarvel-app-com.example-app".
        bool allowed = std::isalnum(u) || c == '.' || c == '+' || c == '-';
        name += allowed ? static_cast<char>(std::tolower(u)) : '-';
    }
    return name;
}

std::string singleLine(std::string_view text)
{
    std::string line;
    for (char c : validUtf8(text)) {
        // Trace of "a\t\tb\n": 'a', the first tab as a space, the second tab skipped after a
        // space, 'b', the newline as a space, then trimmed to "a b".
        char next = isControl(static_cast<unsigned char>(c)) ? ' ' : c;
        if (next == ' ' && (line.empty() || line.back() == ' '))
            continue;
        line += next;
    }
    return trimmed(line);
}

std::string xmlText(std::string_view text)
{
    std::string escaped;
    for (char c : validUtf8(text)) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // XML 1.0 has no way to write the other control characters at all.
            if (!isControl(static_cast<unsigned char>(c)) || c == '\n' || c == '\t')
                escaped += c;
            else if (c == '\r')
                escaped += '\n';
        }
    }
    return escaped;
}

std::vector<std::string> paragraphs(std::string_view text)
{
    std::vector<std::string> result;
    std::string current;
    auto flush = [&] {
        if (auto line = singleLine(current); !line.empty())
            result.push_back(line);
        current.clear();
    };
    size_t start = 0;
    // With <=, text ending in a newline still visits the empty tail; the loop only ends at the
    // break once no newline is left.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A line of nothing but spaces or control characters ends a paragraph: "One\ntwo\n\nThree"
        // gives "One two" and "Three".
        if (singleLine(line).empty())
            flush();
        else
            current += std::string(line) + " ";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    flush();
    return result;
}

std::string controlFile(const AppPackageInfo& app, std::string_view zarvelVersion, std::uintmax_t installedKiB)
{
    // Each value stands on one line, so nothing in it can start a field of its own; the
    // extended description's lines start with a space, as the format wants, and a lone "."
    // separates its paragraphs.
    std::string text = "Package: " + app.packageName +
                       "\n"
                       "Version: " +
                       app.version +
                       "\n"
                       "Architecture: all\n"
                       "Maintainer: " +
                       singleLine(app.maintainer) +
                       "\n"
                       "Installed-Size: " +
                       std::to_string(installedKiB) +
                       "\n"
                       "Depends: zarvel (>= " +
                       std::string(zarvelVersion) +
                       ")\n"
                       "Section: web\n"
                       "Priority: optional\n"
                       "Description: " +
                       singleLine(app.summary) + "\n";
    bool first = true;
    // Two paragraphs give " First\n .\n Second\n"; an empty description adds no lines.
    for (const auto& paragraph : paragraphs(app.description)) {
        if (!first)
            text += " .\n";
        text += " " + paragraph + "\n";
        first = false;
    }
    return text;
}

std::string metainfoFile(const AppPackageInfo& app)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<component type=\"desktop-application\">\n"
        "  <id>" +
        xmlText(app.desktopId) +
        "</id>\n"
        "  <metadata_license>CC0-1.0</metadata_license>\n";
    // Optional elements are written only when the Info.plist has them.
    if (app.license)
        text += "  <project_license>" + xmlText(singleLine(*app.license)) + "</project_license>\n";
    text += "  <name>" + xmlText(singleLine(app.name)) +
            "</name>\n"
            "  <summary>" +
            xmlText(singleLine(app.summary)) +
            "</summary>\n"
            "  <description>\n";
    for (const auto& paragraph : paragraphs(app.description))
        text += "    <p>" + xmlText(paragraph) + "</p>\n";
    text += "  </description>\n";
    if (app.developer)
        text += "  <developer_name>" + xmlText(singleLine(*app.developer)) + "</developer_name>\n";
    // The same category as the desktop entry's.
    text += "  <categories>\n    <category>Utility</category>\n  </categories>\n";
    // The launchable names the desktop id with ".desktop".
    text += "  <launchable type=\"desktop-id\">" + xmlText(app.desktopId) + ".desktop</launchable>\n";
    if (app.hasIcon)
        text += "  <icon type=\"stock\">" + xmlText(app.desktopId) + "</icon>\n";
    text +=
        "  <provides>\n"
        "    <binary>" +
        xmlText(app.packageName) + "</binary>\n";
    // Each URL scheme is listed as an x-scheme-handler media type the app provides.
    for (const auto& scheme : app.urlSchemes)
        text += "    <mediatype>x-scheme-handler/" + xmlText(scheme) + "</mediatype>\n";
    text +=
        "  </provides>\n"
        "</component>\n";
    return text;
}

std::string launcherScript(std::string_view zarvel, std::string_view bundleFolder)
{
    // exec replaces the shell, and "$@" passes every argument on unchanged after the bundle
    // folder.
    return "#!/bin/sh\n"
           "exec " +
           shellQuoted(zarvel) + " run " + shellQuoted(bundleFolder) + " \"$@\"\n";
}

}  // namespace zarvel::cli
