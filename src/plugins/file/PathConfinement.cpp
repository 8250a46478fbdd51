#include "plugins/file/PathConfinement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <vector>

namespace zarvel::file {

namespace {

// As many links as the kernel follows in one lookup before it gives up.
constexpr int kMaxLinks = 40;

std::deque<std::string> components(std::string_view path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "/";
    std::string path;
    for (const auto& part : parts) {
        path += '/';
        path += part;
    }
    return path;
}

std::optional<std::string> linkText(const std::string& path)
{
    std::string text(PATH_MAX, '\0');
    ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<size_t>(length) >= text.size())
        return std::nullopt;
    text.resize(static_cast<size_t>(length));
    return text;
}

// The path below the root ("" for the root itself), or nothing when it is not inside.
std::optional<std::string> relativePath(const std::string& path, const std::string& root)
{
    if (path == root)
        return std::string();
    std::string prefix = root == "/" ? root : root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return path.substr(prefix.size());
}

std::string withoutTrailingSlashes(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

}  // namespace

std::string Place::path() const
{
    std::string full = root;
    if (!folder.empty())
        full += "/" + folder;
    if (name != ".")
        full += "/" + name;
    return full;
}

std::optional<std::string> resolvePath(std::string_view path, bool followLast)
{
    // The system reads a path only up to a zero byte: such a text names another place than it says.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::deque<std::string> pending = components(path);
    std::vector<std::string> resolved;
    bool missing = false;  // once a component is missing, the rest is only text
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            // What is resolved so far holds no link, so its parent is the real parent.
            if (!resolved.empty())
                resolved.pop_back();
            // Back up out of a missing folder, the components that follow are real again and
            // their links must be followed like any others.
            if (missing) {
                struct stat info {};
                missing = lstat(joined(resolved).c_str(), &info) != 0;
            }
            continue;
        }
        resolved.push_back(part);
        if (missing)
            continue;
        std::string candidate = joined(resolved);
        struct stat info {};
        if (lstat(candidate.c_str(), &info) != 0) {
            missing = true;
            continue;
        }
        if (!S_ISLNK(info.st_mode) || (pending.empty() && !followLast))
            continue;
        if (++links > kMaxLinks)
            return std::nullopt;
        auto target = linkText(candidate);
        if (!target)
            return std::nullopt;
        resolved.pop_back();
        if (!target->empty() && target->front() == '/')
            resolved.clear();
        auto linked = components(*target);
        pending.insert(pending.begin(), linked.begin(), linked.end());
    }
    return joined(resolved);
}

FileRoots::FileRoots(const platform::AppFolders& folders)
    : documents_(withoutTrailingSlashes(folders.documents.string())),
      temporary_(withoutTrailingSlashes(folders.temporary.string())),
      www_(withoutTrailingSlashes(folders.bundleWww.string()))
{
}

std::optional<Place> FileRoots::placeIn(const std::string& resolved, Access access) const
{
    struct Candidate {
        const std::string& folder;
        bool writable;
    };
    const Candidate candidates[] = {{documents_, true}, {temporary_, true}, {www_, false}};
    // The most specific root that holds the path decides, so that a writable root inside
    // the read-only one stays writable.
    std::optional<std::string> bestRoot;
    std::string relative;
    bool writable = false;
    for (const auto& candidate : candidates) {
        if (candidate.folder.empty())
            continue;
        // Resolved on every check, so a root made or moved after start-up still counts.
        auto root = resolvePath(candidate.folder, true);
        if (!root || (bestRoot && bestRoot->size() >= root->size()))
            continue;
        if (auto below = relativePath(resolved, *root)) {
            bestRoot = std::move(root);
            relative = std::move(*below);
            writable = candidate.writable;
        }
    }
    if (!bestRoot || (access == Access::Write && !writable))
        return std::nullopt;
    Place place{std::move(*bestRoot), "", "."};
    if (!relative.empty()) {
        auto slash = relative.rfind('/');
        if (slash != std::string::npos)
            place.folder = relative.substr(0, slash);
        place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    }
    return place;
}

std::optional<ConfinedPath> FileRoots::confine(std::string_view path, Access access) const
{
    auto target = resolvePath(path, true);
    if (!target)
        return std::nullopt;
    // A path that ends in "." or ".." names a folder reached through it, never a link.
    std::string trimmed = withoutTrailingSlashes(std::string(path));
    std::string last = trimmed.substr(trimmed.rfind('/') + 1);
    auto location = (last.empty() || last == "." || last == "..") ? target : resolvePath(path, false);
    if (!location)
        return std::nullopt;
    auto locationPlace = placeIn(*location, access);
    auto targetPlace = placeIn(*target, access);
    if (!locationPlace || !targetPlace)
        return std::nullopt;
    return ConfinedPath{std::string(path), std::move(*locationPlace), std::move(*targetPlace)};
}

}  // namespace zarvel::file
