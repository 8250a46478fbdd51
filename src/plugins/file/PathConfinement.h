#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/AppFolders.h"

namespace zarvel::file {

// What an action means to do with a path: look at it, or change something there.
enum class Access { Read, Write };

// A spot inside one of the app's roots, spelt so that it can be reached from the root
// without following any link: the root folder (all links resolved), the folder below it
// and the one name in that folder.
struct Place {
    std::string root;    // the root folder, resolved, without a trailing "/"
    std::string folder;  // relative to the root; empty for the root itself
    std::string name;    // one component; "." for the root itself

    bool isRoot() const { return folder.empty() && name == "."; }
    // The full resolved path.
    std::string path() const;
};

// A path the page gave, after it passed the confinement rule.
struct ConfinedPath {
    std::string text;  // as the page wrote it; answers show it unchanged
    Place location;    // the item itself: a final link is the link
    Place target;      // what the path names once every link is followed
};

// The app's roots and the one rule that keeps the page's paths inside them.
//
// The page is the only source of file paths and nothing else fences a desktop app in, so
// a path is accepted only when, with ".", ".." and every link resolved, both the item it
// names and what that item leads to lie in the documents or the temporary folder, or, for
// reading only, in the bundle's web folder. The file operations then reach the place from
// the root without following links, so a link swapped in after this check cannot lead
// them out.
class FileRoots {
public:
    explicit FileRoots(const platform::AppFolders& folders);

    // The roots as the page sees them: spelt as the app's folders are, without a trailing "/".
    const std::string& documents() const { return documents_; }
    const std::string& temporary() const { return temporary_; }

    // Whether the text is the documents or the temporary root exactly, as spelt above.
    bool isRootText(std::string_view path) const { return path == documents_ || path == temporary_; }

    // The path, when the rule accepts it for that access; nothing otherwise. Relative paths
    // and paths that cannot be resolved are refused.
    std::optional<ConfinedPath> confine(std::string_view path, Access access) const;

private:
    std::optional<Place> placeIn(const std::string& resolved, Access access) const;

    std::string documents_;
    std::string temporary_;
    std::string www_;
};

// The path as the kernel would resolve it, "." and ".." and links included; the part that
// does not exist is taken as written, with "." and ".." applied to its text. With
// `followLast` false a final link is not followed. Nothing for a relative path or a loop
// of links.
std::optional<std::string> resolvePath(std::string_view path, bool followLast);

}  // namespace zarvel::file
