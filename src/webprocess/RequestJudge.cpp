#include "webprocess/RequestJudge.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "access/ZVURLProtocol.h"

namespace zarvel::webprocess {

namespace {

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

std::string lowerScheme(std::string_view uri)
{
    std::string text(uri);
    std::unique_ptr<char, GFree> scheme(g_uri_parse_scheme(text.c_str()));
    if (!scheme)
        return {};
    std::unique_ptr<char, GFree> lower(g_ascii_strdown(scheme.get(), -1));
    return lower.get();
}

std::optional<std::string> realPathOf(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool isInside(const std::string& path, const std::string& root)
{
    if (path.size() == root.size())
        return path == root;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

RequestJudge::RequestJudge(std::optional<std::vector<std::string>> externalHosts, std::vector<std::string> fileRoots,
                           platform::Log& log, PathResolver resolve)
    : whitelist_(std::move(externalHosts), log), fileRoots_(std::move(fileRoots)), resolve_(std::move(resolve))
{
}

Verdict RequestJudge::judge(std::string_view uri) const
{
    // WebKit hands over URLs with a lower-case scheme; any other spelling still reaches
    // the same host, so it is judged the same way.
    std::string scheme = lowerScheme(uri);
    if (access::ZVURLProtocol::schemeIsGoverned(scheme))
        return whitelist_.URLIsAllowed(uri) ? Verdict::Allow : Verdict::Refuse;
    if (scheme == "file")
        return fileIsInsideRoots(uri) ? Verdict::Allow : Verdict::Stop;
    return Verdict::Allow;
}

bool RequestJudge::fileIsInsideRoots(std::string_view uri) const
{
    // The query and the fragment are no part of the file's name: "?" and "#" in a name
    // are written escaped, so the first of them ends the path.
    std::string text(uri.substr(0, uri.find_first_of("?#")));
    char* rawHost = nullptr;
    // Refuses URLs whose path holds an escaped "/" or NUL, which no real file name needs.
    std::unique_ptr<char, GFree> path(g_filename_from_uri(text.c_str(), &rawHost, nullptr));
    std::unique_ptr<char, GFree> host(rawHost);
    if (!path)
        return false;
    if (host && *host.get() && std::strcmp(host.get(), "localhost") != 0)
        return false;
    return resolvedInsideRoots(path.get()).has_value();
}

std::optional<std::string> RequestJudge::resolvedInsideRoots(const std::string& path) const
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    auto resolved = resolve_(path);
    if (!resolved)
        return std::nullopt;
    for (const auto& root : fileRoots_) {
        if (isInside(*resolved, root))
            return resolved;
    }
    return std::nullopt;
}

std::optional<std::string> RequestJudge::realPath(const std::string& path)
{
    if (auto whole = realPathOf(path))
        return whole;
    // A file that does not exist is judged by its folder, so that a missing file of the
    // page fails as missing rather than as a refusal. Only when nothing at all is there:
    // a symlink whose target the sandbox hides is no missing file, and stays refused.
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 || errno != ENOENT)
        return std::nullopt;
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    auto folder = realPathOf(slash == 0 ? "/" : path.substr(0, slash));
    if (!folder)
        return std::nullopt;
    return (*folder == "/" ? "" : *folder) + "/" + name;
}

}  // namespace zarvel::webprocess
