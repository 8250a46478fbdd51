#include "cli/AppIdentity.h"

#include <glib.h>

#include <vector>

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

fs::path executableFolder()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

// One element of a D-Bus name: letters, digits and "_", not starting with a digit.
std::string busNameElement(const std::string& text)
{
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
    std::vector<fs::path> candidates;
    if (auto folder = executableFolder(); !folder.empty())
        candidates.push_back(folder / ".." / "share" / "zarvel" / "demo");
    candidates.push_back(ZARVEL_SOURCE_DEMO_DIR);
    candidates.push_back(ZARVEL_INSTALLED_DEMO_DIR);
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_directory(candidate, error))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

std::optional<std::string> appDisplayName(const Bundle& bundle)
{
    const Value& info = bundle.infoDictionary();
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        auto name = info.find(key);
        if (name != info.end() && name->is_string() && !name->get_ref<const std::string&>().empty())
            return name->get<std::string>();
    }
    return std::nullopt;
}

std::string applicationIdFor(const std::string& appId, const std::optional<fs::path>& dataDir)
{
    // Always below our own prefix: a bundle must not be able to take the bus name of
    // another program and receive what is meant for it.
    std::string id = "com.zarvel.app";
    std::string rest = appId;
    size_t start = 0;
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
        gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
        id += ".d" + std::string(digest, 12);
        g_free(digest);
    }
    if (id.size() > 255)
        id.resize(255);
    while (!id.empty() && id.back() == '.')
        id.pop_back();
    return id;
}

}  // namespace zarvel::cli
