/*
 * Works out where one app's documents, temporary files and data live, and makes those folders
 * private to the user. forApp takes paths from an explicit data folder, or from the XDG variables
 * with fallbacks, and leaves bundleWww empty. create then makes each folder, refuses it unless it
 * and its parent are directories the user owns, and limits its permissions to the owner.
 */
#include "platform/AppFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zarvel::platform {

namespace fs = std::filesystem;

namespace {

fs::path environmentFolder(const char* variable, const fs::path& fallback)
{
    const char* value = std::getenv(variable);
    // An empty or relative value is ignored, so the fallback is used.
    if (value && *value && fs::path(value).is_absolute())
        return value;
    return fallback;
}

fs::path homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/tmp");
}

// Another user could have made a folder of ours first (in /tmp, say) to read or plant
// the app's files: refuse to use a folder we do not own.
void checkOwnedByUser(const fs::path& folder)
{
    struct stat info {};
    // lstat does not follow symlinks, so a link to a folder fails the directory test and is
    // refused.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        throw fs::filesystem_error("folder is not the user's own", folder,
                                   std::make_error_code(std::errc::permission_denied));
}

void makePrivateFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    checkOwnedByUser(folder.parent_path());
    checkOwnedByUser(folder);
    // Replace clears every group and other bit, leaving rwx for the owner only.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace

AppFolders AppFolders::forApp(const std::string& appId, const std::optional<fs::path>& dataDir)
{
    if (dataDir) {
        fs::path root = fs::absolute(*dataDir);
        return {root / "Documents", root / "tmp", root / "data", {}};
    }
    fs::path dataHome = environmentFolder("XDG_DATA_HOME", homeFolder() / ".local/share");
    // For example, uid 1000 gives /tmp/zarvel-1000 when XDG_RUNTIME_DIR is unset.
    fs::path sharedTemporary = fs::path("/tmp") / ("zarvel-" + std::to_string(getuid()));
    fs::path runtime = environmentFolder("XDG_RUNTIME_DIR", {});
    fs::path temporary = runtime.empty() ? sharedTemporary / appId : runtime / "zarvel" / appId;
    fs::path appData = dataHome / "zarvel" / appId;
    return {appData / "Documents", temporary, appData, {}};
}

void AppFolders::create() const
{
    for (const auto& folder : {data, documents, temporary})
        makePrivateFolder(folder);
}

}  // namespace zarvel::platform
