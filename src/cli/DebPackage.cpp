/*
 * Builds a Debian package from a bundle. A staging folder in the temporary folder receives the
 * bundle under usr/, a launcher in usr/bin, the icon, the desktop entry, the metainfo file and
 * DEBIAN/control, and dpkg-deb turns it into NAME_VERSION_all.deb in the output folder.
 * buildDebPackage runs these steps in that order. It counts the installed size before control is
 * written and removes the staging folder whenever it returns. Staged files and folders get fixed
 * modes, and filesystem failures are reported on stderr and give no package.
 */
#include <glib.h>

#include <fstream>
#include <iostream>
#include <memory>

#include "cli/AppIdentity.h"
#include "cli/AppPackage.h"
#include "cli/DesktopEntry.h"
#include "host/ZarvelDelegate.h"
#include "platform/linux/GRef.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

// kFileMode is rw-r--r--; kProgramMode is rwxr-xr-x and serves folders and executables alike.
constexpr fs::perms kFileMode = fs::perms(0644);
constexpr fs::perms kProgramMode = fs::perms(0755);
// A bundle's folders nest a few levels; a symbolic link loop would nest for ever.
constexpr int kMaxDepth = 32;

// A folder under /tmp that goes away with the object.
class StagingFolder {
public:
    StagingFolder()
    {
        // g_dir_make_tmp makes the folder in GLib's temporary folder; on failure path_ stays
        // empty, which buildDebPackage checks.
        platform::linux_backend::GCharPtr made(g_dir_make_tmp("zarvel-deb-XXXXXX", nullptr));
        if (made)
            path_ = made.get();
    }
    ~StagingFolder()
    {
        std::error_code ignored;
        // Removal errors are ignored; a destructor has no way to report them.
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    // Not copyable, so only one object ever removes the folder.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies the bundle as the app will read it: links are followed (the page may use files
// linked in from elsewhere), hidden entries (.git, editor files) stay behind, and every file
// gets the modes of a package (programs stay programs).
void copyTree(const fs::path& from, const fs::path& to, int depth)
{
    // depth is 0 at the bundle root, so at most 33 levels are copied before this throws.
    if (depth > kMaxDepth)
        throw fs::filesystem_error("folders nested too deep (a link loop?)", from,
                                   std::make_error_code(std::errc::too_many_symbolic_link_levels));
    fs::create_directories(to);
    fs::permissions(to, kProgramMode);
    for (const auto& entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("."))
            continue;
        // fs::status follows links, so a linked file or folder is copied as what it points to;
        // anything else, such as a broken link or a socket, is skipped.
        fs::file_status status = fs::status(entry.path());
        if (fs::is_directory(status)) {
            copyTree(entry.path(), to / name, depth + 1);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing);
            // Any file its owner may run becomes 0755, all others 0644.
            bool program = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
            fs::permissions(to / name, program ? kProgramMode : kFileMode);
        }
    }
}

// Every folder of the package reads as 0755 whatever the umask of the one who builds it.
void setFolderModes(const fs::path& root)
{
    fs::permissions(root, kProgramMode);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Links are skipped because fs::permissions on a link would change its target.
        if (entry.is_directory() && !entry.is_symlink())
            fs::permissions(entry.path(), kProgramMode);
    }
}

// The size the package's files take, in KiB as dpkg counts it (each file rounded up).
std::uintmax_t installedKiB(const fs::path& root)
{
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // A file of 1 byte counts 1, 1024 bytes count 1 and 1025 bytes count 2; each folder or
        // other entry counts 1.
        if (entry.is_regular_file())
            total += (entry.file_size() + 1023) / 1024;
        else
            total += 1;
    }
    return total;
}

void stageFiles(const Bundle& bundle, const AppPackageInfo& app, const fs::path& stage)
{
    fs::path usr = stage / "usr";
    // bundleFolder is where the bundle sits once installed; the copy goes to the same path under
    // the staging folder.
    fs::path bundleFolder = fs::path("/usr") / packagedBundleFolder(app);
    copyTree(bundle.root(), usr / packagedBundleFolder(app), 0);
    fs::path zarvel = "/usr/bin/zarvel";
    // The launcher calls zarvel at its installed path with the installed bundle folder.
    if (!writePackageFile(usr / "bin" / app.packageName, launcherScript(zarvel.string(), bundleFolder.string()),
                          kProgramMode))
        throw fs::filesystem_error("cannot write the launcher", usr / "bin", std::make_error_code(std::errc::io_error));
    std::optional<std::string> iconName;
    // Taken only when packagedIconPath finds an icon; the desktop entry then names the icon by the
    // app's desktop id.
    if (auto icon = packagedIconPath(bundle, app)) {
        fs::path target = usr / "share" / "icons" / *icon;
        fs::create_directories(target.parent_path());
        fs::copy_file(*bundleIcon(bundle.root()), target, fs::copy_options::overwrite_existing);
        fs::permissions(target, kFileMode);
        iconName = app.desktopId;
    }
    // The entry uses installed paths, never staging paths.
    DesktopEntry entry{app.name, zarvel, bundleFolder, app.urlSchemes, iconName, app.summary};
    bool written =
        writePackageFile(usr / "share" / "applications" / (app.desktopId + ".desktop"), entry.text(), kFileMode) &&
        writePackageFile(usr / "share" / "metainfo" / (app.desktopId + ".metainfo.xml"), metainfoFile(app), kFileMode);
    if (!written)
        throw fs::filesystem_error("cannot write the desktop files", usr / "share",
                                   std::make_error_code(std::errc::io_error));
}

bool runDpkgDeb(const fs::path& stage, const fs::path& package)
{
    // The full path is needed because g_spawn_sync is called without G_SPAWN_SEARCH_PATH.
    platform::linux_backend::GCharPtr dpkgDeb(g_find_program_in_path("dpkg-deb"));
    if (!dpkgDeb) {
        std::cerr << "zarvel bundle: dpkg-deb (package dpkg) is missing; it builds the package\n";
        return false;
    }
    std::string stageText = stage.string();
    std::string packageText = package.string();
    // Owned by root in the package whoever builds it, without fakeroot.
    gchar* argv[] = {dpkgDeb.get(),
                     const_cast<gchar*>("--root-owner-group"),
                     const_cast<gchar*>("--build"),
                     stageText.data(),
                     packageText.data(),
                     nullptr};
    gchar* rawErrors = nullptr;
    gint status = 0;
    GError* rawError = nullptr;
    // dpkg-deb's stdout is dropped and its stderr is collected for the message below.
    bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &rawErrors,
                            &status, &rawError);
    platform::linux_backend::GCharPtr errors(rawErrors);
    platform::linux_backend::GErrorPtr error(rawError);
    // A failed spawn or a non-zero exit is a failure; the message shows the GLib error if there is
    // one, or else what dpkg-deb wrote.
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        std::cerr << "zarvel bundle: dpkg-deb failed: " << (error ? error->message : (errors ? errors.get() : ""))
                  << "\n";
        return false;
    }
    return true;
}

}  // namespace

bool writePackageFile(const fs::path& path, const std::string& text, fs::perms mode)
{
    std::error_code error;
    // The error is ignored here; a missing folder makes the open below fail.
    fs::create_directories(path.parent_path(), error);
    {
        // The inner scope closes the file before its mode is set.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        file.flush();
        if (!file)
            return false;
    }
    // A file that was written but whose mode could not be set still counts as a failure.
    fs::permissions(path, mode, error);
    return !error;
}

std::optional<fs::path> buildDebPackage(const Bundle& bundle, const AppPackageInfo& app, const fs::path& outDir)
{
    StagingFolder stage;
    if (stage.path().empty()) {
        std::cerr << "zarvel bundle: cannot make a temporary folder to build the package in\n";
        return std::nullopt;
    }
    // Example: packageName myapp and version 1.0 give myapp_1.0_all.deb.
    fs::path package = outDir / (app.packageName + "_" + app.version + "_all.deb");
    try {
        fs::create_directories(outDir);
        stageFiles(bundle, app, stage.path());
        // Runs before DEBIAN exists, which is why that folder gets its mode below.
        setFolderModes(stage.path());
        // Counted before control is written, so control is not part of the size.
        std::uintmax_t size = installedKiB(stage.path());
        fs::path control = stage.path() / "DEBIAN" / "control";
        if (!writePackageFile(control, controlFile(app, ZarvelDelegate::kZarvelVersion, size), kFileMode))
            throw fs::filesystem_error("cannot write", control, std::make_error_code(std::errc::io_error));
        fs::permissions(control.parent_path(), kProgramMode);
    } catch (const fs::filesystem_error& failure) {
        std::cerr << "zarvel bundle: " << failure.what() << "\n";
        return std::nullopt;
    }
    if (!runDpkgDeb(stage.path(), package))
        return std::nullopt;
    return package;
}

}  // namespace zarvel::cli
