/*
 * Reads facts about the machine from files below a given root and derives an identifier for an app
 * on it. Small helpers read a whole file, its trimmed first line, or one KEY=value entry. Each
 * public function tries its sources in order and falls back to a fixed or computed value.
 * deviceIdentifier prefers a SHA-256 HMAC keyed with the machine id. Only when there is no machine
 * id does it make a random UUID and store it in the app's data folder.
 */
#include "platform/linux/SystemInfo.h"

#include <glib.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives none; an empty file gives an empty string.
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Without surrounding white space and the NUL a device-tree string ends with.
std::string trimmed(std::string text)
{
    // For example "Pi 4 Model B\0\n" becomes "Pi 4 Model B".
    auto isSpace = [](char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.back()))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    return text.substr(start);
}

std::optional<std::string> firstLineOf(const fs::path& path)
{
    auto content = readFile(path);
    if (!content)
        return std::nullopt;
    // Without a newline the whole content is the first line; a line empty after trimming counts as
    // absent, so callers move on to their next source.
    std::string line = trimmed(content->substr(0, content->find('\n')));
    if (line.empty())
        return std::nullopt;
    return line;
}

// One KEY=value entry of a shell-style file (os-release, machine-info), unquoted.
std::optional<std::string> shellVariable(const fs::path& path, const std::string& key)
{
    auto content = readFile(path);
    if (!content)
        return std::nullopt;
    std::istringstream lines(*content);
    std::string line;
    while (std::getline(lines, line)) {
        // The search at position 0 is a prefix test: "VERSION_ID=" matches, but a longer key or an
        // indented line does not.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = trimmed(line.substr(key.size() + 1));
        // A quoted value such as "My Laptop" loses its quotes; if unquoting fails, the trimmed raw
        // text is used, and an empty result keeps the search going.
        GCharPtr unquoted(g_shell_unquote(value.c_str(), nullptr));
        std::string result = unquoted ? unquoted.get() : value;
        if (!result.empty())
            return result;
    }
    return std::nullopt;
}

std::string formatAsUuid(const guint8* bytes)
{
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 32 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0f];
    }
    return text;
}

bool looksLikeUuid(const std::string& text)
{
    return g_uuid_string_is_valid(text.c_str());
}

std::string storedRandomId(const fs::path& dataFolder)
{
    fs::path file = dataFolder / "device-id";
    // A stored line is kept only if it is a valid UUID; anything else is replaced by a fresh one.
    if (auto stored = firstLineOf(file); stored && looksLikeUuid(*stored))
        return *stored;
    GCharPtr fresh(g_uuid_string_random());
    std::string id = fresh.get();
    // Written whole or not at all, readable by the user alone.
    std::error_code ignored;
    // Errors are ignored; if the file cannot be written, the fresh id is returned unstored, and
    // the next call makes a new one.
    fs::create_directories(dataFolder, ignored);
    fs::path temporary = dataFolder / "device-id.tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << id << '\n';
        if (!out)
            return id;
    }
    // The rename replaces device-id in one step, so a reader finds either the old file or the
    // whole new one.
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
    fs::rename(temporary, file, ignored);
    return id;
}

}  // namespace

std::string SystemInfo::model(const fs::path& root)
{
    // DMI comes first; the device-tree model ends in a NUL, which trimmed removes.
    for (const char* source : {"sys/devices/virtual/dmi/id/product_name", "proc/device-tree/model"}) {
        if (auto name = firstLineOf(root / source))
            return *name;
    }
    return "Linux";
}

std::string SystemInfo::systemVersion(const fs::path& root)
{
    // Within each file VERSION_ID is tried before PRETTY_NAME, so a PRETTY_NAME in etc/os-release
    // wins over a VERSION_ID in usr/lib/os-release.
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        if (auto version = shellVariable(root / file, "VERSION_ID"))
            return *version;
        if (auto pretty = shellVariable(root / file, "PRETTY_NAME"))
            return *pretty;
    }
    // uname and, below, g_get_host_name describe the running system whatever root is given.
    struct utsname system {};
    if (uname(&system) == 0)
        return system.release;
    return "";
}

std::string SystemInfo::deviceName(const fs::path& root)
{
    if (auto pretty = shellVariable(root / "etc/machine-info", "PRETTY_HOSTNAME"))
        return *pretty;
    return g_get_host_name();
}

std::optional<std::string> SystemInfo::machineId(const fs::path& root)
{
    for (const char* file : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
        // A line shorter than 32 characters is skipped, and the next file is tried.
        if (auto id = firstLineOf(root / file); id && id->size() >= 32)
            return id;
    }
    return std::nullopt;
}

std::string SystemInfo::appSpecificId(const std::string& machineId, const std::string& appId)
{
    // The HMAC key is the machine id and the message names the app, so each app id gives a
    // different digest. The first 32 of its 64 hex digits make the 16 bytes.
    GCharPtr digestHex(g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(machineId.data()),
                                                 machineId.size(), ("zarvel-device-id:" + appId).c_str(), -1));
    guint8 bytes[16] = {};
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<guint8>(g_ascii_xdigit_value(digestHex.get()[2 * i]) << 4 |
                                       g_ascii_xdigit_value(digestHex.get()[2 * i + 1]));
    // A name-based UUID of the free-form version 8, with the standard variant bits.
    bytes[6] = static_cast<guint8>((bytes[6] & 0x0f) | 0x80);
    // The top two bits of byte 8 become 10, the standard variant.
    bytes[8] = static_cast<guint8>((bytes[8] & 0x3f) | 0x80);
    return formatAsUuid(bytes);
}

std::string SystemInfo::deviceIdentifier(const fs::path& root, const std::string& appId, const fs::path& dataFolder)
{
    if (auto machine = machineId(root))
        return appSpecificId(*machine, appId);
    return storedRandomId(dataFolder);
}

}  // namespace zarvel::platform::linux_backend
