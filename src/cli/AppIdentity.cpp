/*
 * Derives what running and packaging need to know about a bundle from its folder and Info.plist:
 * its shown name, its icon file, a PNG icon's width, its URL schemes and a valid application id.
 * The functions keep no state and do not depend on one another. Missing or wrongly typed data
 * gives nothing or an empty list, never an exception.
 */
#include "cli/AppIdentity.h"

#include "cli/SharedFiles.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

// One element of a D-Bus name: letters, digits and "_", not starting with a digit.
std::string busNameElement(const std::string& text)
{
    // Each character outside the allowed set becomes one "_", so "my-app" gives "my_app". A
    // leading digit gets an extra "_" in front, so "2go" gives "_2go".
    std::string element;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        element += allowed ? c : '_';
    }
    if (element.empty() || (element[0] >= '0' && element[0] <= '9'))
        element.insert(0, "_");
    return element;
}

}  // namespace

std::optional<fs::path> demoBundle()
{
    return sharedFolder("demo", "examples/demo");
}

std::optional<std::string> appDisplayName(const Bundle& bundle)
{
    const Value& info = bundle.infoDictionary();
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        auto name = info.find(key);
        // A key that is absent, not a string, or an empty string falls through to the next key.
        if (name != info.end() && name->is_string() && !name->get_ref<const std::string&>().empty())
            return name->get<std::string>();
    }
    return std::nullopt;
}

std::optional<fs::path> bundleIcon(const fs::path& bundle)
{
    std::error_code error;
    for (const char* name : {"icon.svg", "icon.png"}) {
        if (fs::is_regular_file(bundle / name, error))
            return bundle / name;
    }
    return std::nullopt;
}

// The PNG signature, then the IHDR chunk whose first field is the width.
std::optional<int> pngWidth(const fs::path& path)
{
    unsigned char header[24] = {};
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened, or that is shorter than the 24 bytes read here, gives nothing.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return std::nullopt;
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), header) ||
        std::string_view(reinterpret_cast<const char*>(header + 12), 4) != "IHDR")
        return std::nullopt;
    // Bytes 16 to 19 hold the width, most significant byte first, so 00 00 01 00 gives 256.
    return (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
}

std::vector<std::string> bundleUrlSchemes(const Bundle& bundle)
{
    std::vector<std::string> schemes;
    auto types = bundle.infoDictionary().find("CFBundleURLTypes");
    if (types == bundle.infoDictionary().end() || !types->is_array())
        return schemes;
    for (const auto& type : *types) {
        if (!type.is_object() || !type.contains("CFBundleURLSchemes") || !type["CFBundleURLSchemes"].is_array())
            continue;
        for (const auto& scheme : type["CFBundleURLSchemes"]) {
            if (scheme.is_string())
                schemes.push_back(scheme.get<std::string>());
        }
    }
    return schemes;
}

std::string applicationIdFor(const std::string& appId, const std::optional<fs::path>& dataDir)
{
    // Always below our own prefix: a bundle must not be able to take the bus name of
    // another program and receive what is meant for it.
    std::string id = "com.zarvel.app";
    std::string rest = appId;
    size_t start = 0;
    // Splits appId at dots and drops empty pieces: "my-app.2go..x" gives
    // "com.zarvel.app.my_app._2go.x". The loop test is <= rather than < so that the piece after
    // the last dot is still read.
    while (start <= rest.size()) {
        size_t dot = rest.find('.', start);
        std::string piece = rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty())
            id += "." + busNameElement(piece);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (dataDir) {
        std::error_code error;
        fs::path folder = fs::weakly_canonical(fs::absolute(*dataDir), error);
        // The first 12 hex characters of the SHA-256 of the absolute folder path are kept. The "d"
        // in front keeps the element from starting with a digit.
        gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
        id += ".d" + std::string(digest, 12);
        g_free(digest);
    }
    if (id.size() > 255)
        id.resize(255);
    // The cut to 255 characters can end on a dot; dropping trailing dots keeps the id from ending
    // in an empty element.
    while (!id.empty() && id.back() == '.')
        id.pop_back();
    return id;
}

}  // namespace zarvel::cli
