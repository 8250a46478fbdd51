/*
 * Reads an app bundle folder. The constructor keeps Info.plist's top-level dictionary;
 * getBundlePlist reads "<name>.plist" at the root on each call; pathForResource looks under the
 * web folder and resolves links on both sides, so it finds only files that stay inside; appId
 * reduces the identifier, or the folder's name, to characters fit for a folder name.
 */
#include "host/Bundle.h"

#include <system_error>

namespace zarvel {

namespace fs = std::filesystem;

namespace {

// Compares as text only, so both paths must already be resolved. "/b/www/a.js" against "/b/www"
// gives "a.js" (inside), while "/b/x" gives "../x" (outside); the result is empty when the two
// cannot be related at all.
bool isInside(const fs::path& path, const fs::path& folder)
{
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Each byte other than an ASCII letter, a digit, '.', '-' or '_' becomes '_', so "my app" gives
// "my_app"; an empty, "." or ".." name gives "app".
std::string safeFolderName(std::string name)
{
    for (char& c : name) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
        if (!safe)
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        return "app";
    return name;
}

}  // namespace

// info_ starts as an empty dictionary, so infoDictionary stays one when Info.plist is missing or
// its top level is not a dictionary.
Bundle::Bundle(fs::path root) : root_(std::move(root)), info_(Value::object())
{
    if (auto info = getBundlePlist("Info"); info && info->value.is_object())
        info_ = std::move(info->value);
}

std::optional<PropertyList> Bundle::getBundlePlist(std::string_view name) const
{
    return readPropertyList((root_ / (std::string(name) + ".plist")).string());
}

std::optional<std::string> Bundle::pathForResource(std::string_view relativePath, std::string_view folderName) const
{
    // The file name is taken whole; what comes before the last "/" is the sub-folder.
    std::string relative(relativePath);
    auto slash = relative.rfind('/');
    fs::path folder = wwwFolder(folderName);
    std::string fileName = relative;
    // "img/icons/a.png" looks for a.png in www/img/icons; "img/" leaves an empty file name and
    // finds nothing.
    if (slash != std::string::npos) {
        std::string subFolder = relative.substr(0, slash);
        fileName = relative.substr(slash + 1);
        if (!subFolder.empty())
            folder /= subFolder;
    }
    if (fileName.empty())
        return std::nullopt;

    std::error_code error;
    fs::path candidate = folder / fileName;
    if (!fs::is_regular_file(candidate, error))
        return std::nullopt;
    // The web folder is the bundle's; neither ".." nor a symbolic link may lead out of it.
    fs::path resolved = fs::weakly_canonical(candidate, error);
    fs::path www = fs::weakly_canonical(wwwFolder(folderName), error);
    if (error || !isInside(resolved, www))
        return std::nullopt;
    return candidate.lexically_normal().string();
}

std::string Bundle::appId() const
{
    auto identifier = info_.find("CFBundleIdentifier");
    if (identifier != info_.end() && identifier->is_string() && !identifier->get_ref<const std::string&>().empty())
        return safeFolderName(identifier->get<std::string>());
    return safeFolderName(fs::absolute(root_).lexically_normal().filename().string());
}

}  // namespace zarvel
