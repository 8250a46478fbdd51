/*
 * Installs and removes a bundle's place among the user's applications. bundleFolder picks the
 * bundle: the folder named, or the current folder when it holds a Zarvel.plist. installBundle
 * checks the bundle, copies its icon into the user's hicolor theme, writes a .desktop entry in the
 * user's applications folder, then runs update-desktop-database so the entry's URL schemes are
 * found. uninstallBundle deletes the icons and the entry, then refreshes that cache again. Files
 * are written under a ".new" name and renamed over the target, messages go to stderr, and each
 * command answers 0 or 1.
 */
#include "cli/InstallCommand.h"

#include <glib.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/AppIdentity.h"
#include "cli/DesktopEntry.h"
#include "cli/SharedFiles.h"
#include "host/BundleCheck.h"
#include "host/ZarvelDelegate.h"
#include "platform/linux/GRef.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

// The folder named, else the current folder when it is a bundle: the command acts on the
// app the developer stands in, never on some other one.
std::optional<fs::path> bundleFolder(const std::optional<fs::path>& given, const char* command)
{
    // One error code serves both checks; when current_path fails, `here` holds nothing usable and
    // the message below leaves its path out.
    std::error_code error;
    if (!given) {
        fs::path here = fs::current_path(error);
        if (!error && fs::is_regular_file(here / "Zarvel.plist", error))
            return here;
        std::cerr << "zarvel " << command << ": the current folder" << (error ? "" : " (" + here.string() + ")")
                  << " is not an app bundle (it has no Zarvel.plist); run this inside the bundle, or name it: "
                  << "zarvel " << command << " BUNDLE\n";
        return std::nullopt;
    }
    // A named folder only has to be a directory here; the Zarvel.plist test applies only to the
    // current folder.
    if (!fs::is_directory(*given, error)) {
        std::cerr << "zarvel " << command << ": no bundle folder at " << given->string() << "\n";
        return std::nullopt;
    }
    // Relative parts and links are resolved, so the desktop entry names an absolute folder that
    // still works from any working directory.
    return fs::canonical(*given, error);
}

fs::path iconsFolder()
{
    // GLib answers $XDG_DATA_HOME, or its default under the home folder, so icons go into the
    // user's own theme.
    return fs::path(g_get_user_data_dir()) / "icons";
}

// Copies the bundle's icon into the user's icon theme under the app's name; answers the
// name, or nothing (with a warning) when there is no icon to install.
std::optional<std::string> installIcon(const fs::path& bundle, const std::string& name)
{
    auto icon = bundleIcon(bundle);
    if (!icon)
        return std::nullopt;
    // An SVG is marked scalable and gets width 0 only as a filler; a PNG's width, read by
    // pngWidth, picks the size folder, and a file pngWidth cannot read gets no icon.
    bool scalable = icon->extension() == ".svg";
    auto width = scalable ? std::optional<int>(0) : pngWidth(*icon);
    if (!width) {
        std::cerr << "zarvel install: " << icon->string() << " is not a PNG picture; the app gets no icon\n";
        return std::nullopt;
    }
    // The file keeps the icon's own extension under the app's name, e.g. "<name>.png" in that size
    // folder's path.
    fs::path target = iconsFolder() / iconThemeFolder(scalable, *width) / (name + icon->extension().string());
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // Copied under ".new" and renamed, so the theme never holds a half-copied icon; on any error
    // the ".new" file is removed again.
    fs::path temporary = target;
    temporary += ".new";
    if (!error)
        fs::copy_file(*icon, temporary, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        std::cerr << "zarvel install: cannot install the icon at " << target.string() << "; the app gets none\n";
        return std::nullopt;
    }
    return name;
}

// The size the icon went into is not recorded, so every size folder of hicolor is tried with both
// extensions; missing files, or a missing theme folder, only set the ignored error.
void uninstallIcons(const std::string& name)
{
    std::error_code error;
    fs::path theme = iconsFolder() / "hicolor";
    for (const auto& size : fs::directory_iterator(theme, error)) {
        for (const char* extension : {".png", ".svg"})
            fs::remove(size.path() / "apps" / (name + extension), error);
    }
}

// The desktop matches the file to the running app's windows by this name.
fs::path desktopFilePath(const Bundle& bundle)
{
    // The same name installIcon and uninstallIcons use, so entry, icon and windows agree.
    return fs::path(g_get_user_data_dir()) / "applications" / (applicationIdFor(bundle.appId(), std::nullopt) + ".desktop");
}

// Written beside the target and renamed over it, so the desktop never reads half a file.
bool writeFileAtomically(const fs::path& path, const std::string& text)
{
    fs::path temporary = path;
    temporary += ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.flush();
        if (!file)
            return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error)
        fs::remove(temporary, error);
    return !error;
}

// GIO finds the handlers of a scheme through the folder's mimeinfo.cache, which only
// update-desktop-database writes correctly next to the other apps' entries.
void refreshMimeCache(const fs::path& folder, const char* command)
{
    static constexpr const char* kTool = "update-desktop-database";
    // The unique_ptr frees the path GLib allocated, on every return.
    std::unique_ptr<gchar, decltype(&g_free)> found(g_find_program_in_path(kTool), g_free);
    if (!found) {
        std::cerr << "zarvel " << command << ": " << kTool << " (package desktop-file-utils) is missing; the "
                  << "URL schemes change once the desktop refreshes its list of applications\n";
        return;
    }
    std::string folderText = folder.string();
    // GLib wants mutable strings in argv, hence the data() of a local copy of the folder.
    gchar* argv[] = {found.get(), folderText.data(), nullptr};
    gint status = 0;
    GError* rawError = nullptr;
    bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                            &rawError);
    platform::linux_backend::GErrorPtr error(rawError);
    // A missing tool or a failing run is only reported; the command that called this still
    // succeeds.
    if (!ran || !g_spawn_check_wait_status(status, nullptr))
        std::cerr << "zarvel " << command << ": " << kTool << " failed" << (error ? std::string(": ") + error->message : "")
                  << "\n";
}

}  // namespace

int installBundle(const std::optional<fs::path>& given)
{
    auto folder = bundleFolder(given, "install");
    auto zarvel = zarvelExecutable();
    if (!folder || !zarvel)
        return 1;
    Bundle bundle(*folder);
    // The entry is written for a bundle the app can start from; the rest is said, not enforced.
    bool stops = false;
    // Every problem is printed; only one marked stopsTheApp refuses the install.
    for (const auto& problem : checkBundle(bundle, ZarvelDelegate::kStartPage, BundleUse::Install)) {
        std::cerr << problem.text << "\n";
        stops = stops || problem.stopsTheApp;
    }
    if (stops) {
        std::cerr << "zarvel install: not installing " << folder->string() << ": its Info.plist must read well\n";
        return 1;
    }
    std::string name = applicationIdFor(bundle.appId(), std::nullopt);
    // The display name falls back to the app id; installIcon answering nothing gives an entry
    // without an icon.
    DesktopEntry entry{appDisplayName(bundle).value_or(bundle.appId()), *zarvel, *folder, bundleUrlSchemes(bundle),
                       installIcon(*folder, name)};
    for (const auto& scheme : entry.urlSchemes) {
        // A bad scheme only draws a warning; the install goes on with the rest.
        if (!isValidUrlScheme(scheme))
            std::cerr << "zarvel install: '" << scheme << "' is not a URL scheme; it is not registered\n";
    }
    fs::path path = desktopFilePath(bundle);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error || !writeFileAtomically(path, entry.text())) {
        std::cerr << "zarvel install: cannot write " << path.string() << "\n";
        return 1;
    }
    // The cache lives in the same folder as the entry, so the new URL schemes are found.
    refreshMimeCache(path.parent_path(), "install");
    std::cout << "Installed " << path.string() << "\n";
    return 0;
}

int uninstallBundle(const std::optional<fs::path>& given)
{
    auto folder = bundleFolder(given, "uninstall");
    if (!folder)
        return 1;
    Bundle bundle(*folder);
    fs::path path = desktopFilePath(bundle);
    // The icons are removed even when the entry turns out not to be installed.
    uninstallIcons(applicationIdFor(bundle.appId(), std::nullopt));
    std::error_code error;
    // remove answers false both on a failure and when there is no file; the error code tells the
    // two apart.
    if (!fs::remove(path, error)) {
        std::cerr << "zarvel uninstall: " << (error ? error.message() : "not installed") << ": " << path.string()
                  << "\n";
        return 1;
    }
    // Refreshed so the removed entry's URL schemes stop reaching the app.
    refreshMimeCache(path.parent_path(), "uninstall");
    std::cout << "Removed " << path.string() << "\n";
    return 0;
}

}  // namespace zarvel::cli
