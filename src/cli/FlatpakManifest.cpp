/*
 * Writes a Flatpak manifest for an app bundle, together with the launcher, desktop entry and
 * metainfo files that it lists as sources. The manifest builds zarvel from source first and then
 * the app module, whose commands copy the bundle and install those files under /app. Permissions
 * come from the services in the Plugins map of the bundle's Zarvel plist and from whether the
 * bundle names external hosts.
 */
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/AppIdentity.h"
#include "cli/AppPackage.h"
#include "cli/DesktopEntry.h"
#include "cli/FlatpakPermissions.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// The GNOME runtime brings GTK 4, libadwaita and WebKitGTK 6.0.
constexpr const char* kRuntimeVersion = "47";

std::vector<std::string> mappedServices(const Bundle& bundle)
{
    std::vector<std::string> services;
    auto settings = bundle.getBundlePlist("Zarvel");
    // A bundle with no Zarvel settings, or no Plugins key, maps no services and so gets no service
    // permissions.
    if (!settings || !settings->value.is_object() || !settings->value.contains("Plugins"))
        return services;
    const Value& plugins = settings->value["Plugins"];
    if (plugins.is_object()) {
        // Only the keys, the service names, matter; the class names are ignored.
        for (const auto& [service, className] : plugins.items())
            services.push_back(service);
    }
    return services;
}

bool reachesHosts(const Bundle& bundle)
{
    auto settings = bundle.getBundlePlist("Zarvel");
    if (!settings || !settings->value.is_object())
        return false;
    auto hosts = settings->value.find("ExternalHosts");
    // An empty ExternalHosts array counts as reaching no hosts.
    return hosts != settings->value.end() && hosts->is_array() && !hosts->empty();
}

// Zarvel itself builds from its source tree with the runtime's SDK: found from this zarvel
// when it runs from a build, else expected beside the manifest.
Json zarvelModule()
{
    fs::path source = ZARVEL_SOURCE_DIR;
    std::error_code error;
    // When the compiled-in source tree lacks CMakeLists.txt, the relative name zarvel-source is
    // used instead.
    if (!fs::is_regular_file(source / "CMakeLists.txt", error))
        source = "zarvel-source";
    return Json{
        {"name", "zarvel"},
        {"buildsystem", "cmake-ninja"},
        {"config-opts", {"-DCMAKE_BUILD_TYPE=Release", "-DZARVEL_BUILD_TESTS=OFF", "-DZARVEL_BUILD_BENCHMARKS=OFF"}},
        {"sources", Json::array({Json{{"type", "dir"}, {"path", source.string()}}})},
    };
}

// Every name in these commands is made of safe characters (ids and package names), and
// the bundle's own path travels as a JSON string in the sources.
Json appModule(const Bundle& bundle, const AppPackageInfo& app, const std::optional<fs::path>& icon)
{
    fs::path installed = fs::path("/app") / packagedBundleFolder(app);
    // The commands run in the build folder, where the sources below put the bundle as "bundle" and
    // the three files under their own names; cp -L copies what symlinks point to rather than the
    // links.
    Json commands = Json::array({
        "mkdir -p " + installed.parent_path().string(),
        "cp -rL bundle " + installed.string(),
        "install -Dm755 " + app.desktopId + ".launcher /app/bin/" + app.packageName,
        "install -Dm644 " + app.desktopId + ".desktop /app/share/applications/" + app.desktopId + ".desktop",
        "install -Dm644 " + app.desktopId + ".metainfo.xml /app/share/metainfo/" + app.desktopId + ".metainfo.xml",
    });
    if (icon)
        commands.push_back("install -Dm644 bundle/" + bundleIcon(bundle.root())->filename().string() +
                           " /app/share/icons/" + icon->string());
    return Json{
        {"name", app.packageName},
        {"buildsystem", "simple"},
        {"build-commands", commands},
        {"sources", Json::array({Json{{"type", "dir"}, {"path", bundle.root().string()}, {"dest", "bundle"}},
                                 Json{{"type", "file"}, {"path", app.desktopId + ".launcher"}},
                                 Json{{"type", "file"}, {"path", app.desktopId + ".desktop"}},
                                 Json{{"type", "file"}, {"path", app.desktopId + ".metainfo.xml"}}})},
    };
}

}  // namespace

std::optional<fs::path> writeFlatpakManifest(const Bundle& bundle, const AppPackageInfo& app, const fs::path& outDir)
{
    auto icon = packagedIconPath(bundle, app);
    fs::path installed = fs::path("/app") / packagedBundleFolder(app);
    // Fields in declaration order: the icon name is the desktop id, given only when the bundle has
    // a packaged icon, and the summary becomes the comment.
    DesktopEntry entry{app.name,
                       "/app/bin/zarvel",
                       installed,
                       app.urlSchemes,
                       icon ? std::optional<std::string>(app.desktopId) : std::nullopt,
                       app.summary};
    Json manifest{
        {"app-id", app.desktopId},
        {"runtime", "org.gnome.Platform"},
        {"runtime-version", kRuntimeVersion},
        {"sdk", "org.gnome.Sdk"},
        {"command", app.packageName},
        {"finish-args", flatpakFinishArgs(mappedServices(bundle), reachesHosts(bundle))},
        {"modules", Json::array({zarvelModule(), appModule(bundle, app, icon)})},
    };
    // The manifest's file sources are relative names, which flatpak-builder resolves beside the
    // manifest, so all four files go into outDir.
    fs::path path = outDir / (app.desktopId + ".json");
    constexpr auto kFile = fs::perms(0644);
    // && stops at the first failed write, and files written before it stay; only the launcher is
    // made executable.
    bool written = writePackageFile(outDir / (app.desktopId + ".launcher"),
                                    launcherScript("/app/bin/zarvel", installed.string()), fs::perms(0755)) &&
                   writePackageFile(outDir / (app.desktopId + ".desktop"), entry.text(), kFile) &&
                   writePackageFile(outDir / (app.desktopId + ".metainfo.xml"), metainfoFile(app), kFile) &&
                   writePackageFile(path, manifest.dump(2) + "\n", kFile);
    if (!written) {
        std::cerr << "zarvel bundle: cannot write the manifest and its files in " << outDir.string() << "\n";
        return std::nullopt;
    }
    return path;
}

}  // namespace zarvel::cli
