#include "cli/InstallCommand.h"

#include <glib.h>

#include <fstream>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "cli/AppIdentity.h"
#include "cli/DesktopEntry.h"
#include "platform/linux/GRef.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> bundleFolder(const std::optional<fs::path>& given, const char* command)
{
    std::optional<fs::path> folder = given ? given : demoBundle();
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error)) {
        std::cerr << "zarvel " << command << ": no bundle folder at " << (folder ? folder->string() : "(none)")
                  << "\n";
        return std::nullopt;
    }
    return fs::canonical(*folder, error);
}

std::vector<std::string> urlSchemes(const Bundle& bundle)
{
    std::vector<std::string> schemes;
    auto types = bundle.infoDictionary().find("CFBundleURLTypes");
    if (types == bundle.infoDictionary().end() || !types->is_array())
        return schemes;
    for (const auto& type : *types) {
        if (!type.is_object() || !type.contains("CFBundleURLSchemes") || !type["CFBundleURLSchemes"].is_array())
            continue;
        for (const auto& scheme : type["CFBundleURLSchemes"]) {
            if (scheme.is_string())
                schemes.push_back(scheme.get<std::string>());
        }
    }
    return schemes;
}

// The desktop matches the file to the running app's windows by this name.
fs::path desktopFilePath(const Bundle& bundle)
{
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

std::optional<fs::path> zarvelExecutable()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return self;
}

// GIO finds the handlers of a scheme through the folder's mimeinfo.cache, which only
// update-desktop-database writes correctly next to the other apps' entries.
void refreshMimeCache(const fs::path& folder, const char* command)
{
    static constexpr const char* kTool = "update-desktop-database";
    std::unique_ptr<gchar, decltype(&g_free)> found(g_find_program_in_path(kTool), g_free);
    if (!found) {
        std::cerr << "zarvel " << command << ": " << kTool << " (package desktop-file-utils) is missing; the "
                  << "URL schemes change once the desktop refreshes its list of applications\n";
        return;
    }
    std::string folderText = folder.string();
    gchar* argv[] = {found.get(), folderText.data(), nullptr};
    gint status = 0;
    GError* rawError = nullptr;
    bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                            &rawError);
    platform::linux_backend::GErrorPtr error(rawError);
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
    DesktopEntry entry{appDisplayName(bundle).value_or(bundle.appId()), *zarvel, *folder, urlSchemes(bundle)};
    for (const auto& scheme : entry.urlSchemes) {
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
    refreshMimeCache(path.parent_path(), "install");
    std::cout << "Installed " << path.string() << "\n";
    return 0;
}

int uninstallBundle(const std::optional<fs::path>& given)
{
    auto folder = bundleFolder(given, "uninstall");
    if (!folder)
        return 1;
    fs::path path = desktopFilePath(Bundle(*folder));
    std::error_code error;
    if (!fs::remove(path, error)) {
        std::cerr << "zarvel uninstall: " << (error ? error.message() : "not installed") << ": " << path.string()
                  << "\n";
        return 1;
    }
    refreshMimeCache(path.parent_path(), "uninstall");
    std::cout << "Removed " << path.string() << "\n";
    return 0;
}

}  // namespace zarvel::cli
