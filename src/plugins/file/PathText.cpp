/*
 * Path helpers that work on text alone; the join and last-component helpers pass their result
 * through standardSlashes, so differently slashed spellings of one path come out alike, and the
 * extension and lookup helpers build on those two.
 */
#include "plugins/file/PathText.h"

namespace zarvel::file {

namespace {

// Folds "//" into "/" and drops a trailing "/" (a lone "/" stays).
std::string standardSlashes(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Only a slash right after another is dropped, so "//a//b/" becomes "/a/b", and an empty
        // text stays empty.
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

}  // namespace

std::string lastPathComponent(std::string_view path)
{
    std::string standard = standardSlashes(path);
    if (standard == "/")
        return standard;
    auto slash = standard.rfind('/');
    return slash == std::string::npos ? standard : standard.substr(slash + 1);
}

std::string appendingPathComponent(std::string_view path, std::string_view component)
{
    if (path.empty())
        return standardSlashes(component);
    std::string joined(path);
    joined += '/';
    joined += component;
    return standardSlashes(joined);
}

std::string lookupPath(std::string_view start, std::string_view asked)
{
    // Any occurrence of start counts, not only a leading one: start "/D" with asked "/D/x" keeps
    // asked as it is.
    if (!start.empty() && asked.find(start) != std::string_view::npos)
        return std::string(asked);
    return appendingPathComponent(start, asked);
}

std::string pathExtension(std::string_view path)
{
    std::string name = lastPathComponent(path);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace zarvel::file
