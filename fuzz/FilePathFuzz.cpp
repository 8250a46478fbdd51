// Paths from the page against the file plugin's confinement rule, on a small real tree
// with links inside, links out and a loop: whatever the text, an accepted path names a
// place inside a root (writable roots only for writes), reached by plain names; and the
// text-only path helpers never fail.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "plugins/file/PathConfinement.h"
#include "plugins/file/PathText.h"

namespace zarvel::fuzzing {
namespace {

namespace fs = std::filesystem;

struct Tree {
    Tree()
    {
        char pattern[] = "/tmp/zarvel-path-fuzz-XXXXXX";
        base = mkdtemp(pattern);
        for (const char* folder : {"Documents/a/b", "tmp/c", "bundle/www/js", "outside/secret"})
            fs::create_directories(base / folder);
        fs::create_symlink("a/b", base / "Documents/inside");
        fs::create_symlink(base / "outside", base / "Documents/out");
        fs::create_symlink("../../outside/secret", base / "tmp/c/up");
        fs::create_symlink("loop2", base / "tmp/loop1");
        fs::create_symlink("loop1", base / "tmp/loop2");
        fs::create_symlink(base / "bundle/www", base / "Documents/web");
        folders.documents = base / "Documents";
        folders.temporary = base / "tmp";
        folders.data = base / "data";
        folders.bundleWww = base / "bundle/www";
        // The roots never move: resolved once, not several times for every input.
        documents = fs::canonical(folders.documents).string();
        temporary = fs::canonical(folders.temporary).string();
        www = fs::canonical(folders.bundleWww).string();
    }
    fs::path base;
    platform::AppFolders folders;
    std::string documents, temporary, www;
};

const Tree& tree()
{
    static const Tree made;
    return made;
}

bool within(const std::string& path, const std::string& root)
{
    return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

void checkPlace(const file::Place& place, file::Access access)
{
    const Tree& made = tree();
    bool inRoot = place.root == made.documents || place.root == made.temporary ||
                  (access == file::Access::Read && place.root == made.www);
    if (!inRoot)
        __builtin_trap();
    if (place.name.empty() || place.name.find('/') != std::string::npos || place.name == ".." ||
        (place.name == "." && !place.folder.empty()))
        __builtin_trap();
    // The folder below the root is plain names: no step up, no empty or "." step.
    std::string_view folder = place.folder;
    while (!folder.empty()) {
        size_t slash = folder.find('/');
        std::string_view part = folder.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            __builtin_trap();
        folder = slash == std::string_view::npos ? std::string_view() : folder.substr(slash + 1);
    }
    // What lies there now, links followed, is still inside a root open to that access.
    auto resolved = file::resolvePath(place.path(), true);
    if (resolved && !within(*resolved, made.documents) && !within(*resolved, made.temporary) &&
        !(access == file::Access::Read && within(*resolved, made.www)))
        __builtin_trap();
}

}  // namespace
}  // namespace zarvel::fuzzing

// The first byte picks the root the path starts from (or none), the rest is the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarvel;
    using namespace zarvel::fuzzing;
    if (size == 0)
        return 0;
    const auto& folders = tree().folders;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string path;
    switch (data[0] % 4) {
    case 0: path = folders.documents.string(); break;
    case 1: path = folders.temporary.string(); break;
    case 2: path = folders.bundleWww.string(); break;
    default: break;
    }
    path += rest;

    file::FileRoots roots(folders);
    for (auto access : {file::Access::Read, file::Access::Write}) {
        if (auto confined = roots.confine(path, access)) {
            checkPlace(confined->target, access);
            checkPlace(confined->location, access);
        }
    }
    file::lastPathComponent(path);
    file::pathExtension(path);
    std::string joined = file::appendingPathComponent(path, rest);
    bool doubled = path.find("//") != std::string::npos || rest.find("//") != std::string_view::npos;
    if (!doubled && joined.find("//") != std::string::npos)
        __builtin_trap();
    return 0;
}
