#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/ZVWhitelist.h"

namespace zarvel::webprocess {

// What happens to one request of the page (and to each hop of its redirects).
enum class Verdict {
    Allow,   // goes out untouched
    Refuse,  // a governed scheme to a host the whitelist refuses: answered by the refusal
    Stop,    // a file outside the app's folders: never loaded, the page sees a load error
};

// Judges the requests of the page in the web process: the whitelist for the schemes that
// reach hosts, and confinement for the page's own file reads.
//
// On Linux there is no app sandbox: a bundle page with file access could otherwise read
// any file of the user (~/.ssh, the browser's cookies) and send it to an allowed host.
// A file URL is therefore allowed only when the file it names, after "." and ".." and
// every symlink are resolved, lies inside one of the roots (the bundle's www folder and
// the app's documents and temporary folders). A missing file is judged by its folder;
// anything else that cannot be resolved (such as a symlink to a file the web process's
// sandbox does not show) is stopped as well.
class RequestJudge {
public:
    // Resolves a path to its real location, or none when it cannot be resolved.
    using PathResolver = std::function<std::optional<std::string>(const std::string& path)>;

    // Roots must be absolute and in the form the resolver produces (for realPath: no
    // symlinks, no trailing "/").
    RequestJudge(std::optional<std::vector<std::string>> externalHosts, std::vector<std::string> fileRoots,
                 platform::Log& log, PathResolver resolve = realPath);

    Verdict judge(std::string_view uri) const;

    // Whether a file URL names a file inside the roots.
    bool fileIsInsideRoots(std::string_view uri) const;
    // The real location of an absolute path when it lies inside the roots; none otherwise.
    std::optional<std::string> resolvedInsideRoots(const std::string& path) const;

    // The real path of a file (realpath(3)); for a name that does not exist, the real
    // path of its folder followed by the name; none when neither can be resolved.
    static std::optional<std::string> realPath(const std::string& path);

private:
    access::ZVWhitelist whitelist_;
    std::vector<std::string> fileRoots_;
    PathResolver resolve_;
};

}  // namespace zarvel::webprocess
