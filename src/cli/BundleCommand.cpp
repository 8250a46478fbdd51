/*
 * Handles `zarvel bundle`: checks a bundle for packaging, gathers its package facts, and then only
 * reports readiness, builds a .deb, or writes a Flatpak manifest. appPackageInfo reads Info.plist
 * once into an AppPackageInfo, filling a default for each missing key. The builders take that
 * record together with the bundle. Any non-warning problem stops the command before the record is
 * made.
 */
#include "cli/BundleCommand.h"

#include <iostream>

#include "cli/AppIdentity.h"
#include "cli/AppPackage.h"
#include "cli/DesktopEntry.h"
#include "host/BundleCheck.h"
#include "host/ZarvelDelegate.h"

namespace zarvel::cli {

namespace fs = std::filesystem;

namespace {

std::string textFor(const Value& info, const char* key)
{
    // A key that is absent or not a string reads as empty, never as an error.
    auto value = info.find(key);
    if (value == info.end() || !value->is_string())
        return "";
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const Value& info, const char* key)
{
    // singleLine runs before the emptiness test, so the result is nothing exactly when the cleaned
    // text is empty.
    std::string text = singleLine(textFor(info, key));
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Prints every problem; answers whether any of them is an error.
bool reportProblems(const std::vector<BundleProblem>& problems)
{
    bool errors = false;
    for (const auto& problem : problems) {
        std::cerr << problem.text << "\n";
        // Every problem is printed, even after the first error.
        errors = errors || !problem.warning;
    }
    return errors;
}

}  // namespace

fs::path packagedBundleFolder(const AppPackageInfo& app)
{
    return fs::path("share") / "zarvel" / "apps" / app.appId;
}

AppPackageInfo appPackageInfo(const Bundle& bundle)
{
    const Value& info = bundle.infoDictionary();
    AppPackageInfo app;
    app.appId = bundle.appId();
    // No data folder is passed, so the desktop id carries no folder digest and matches the id of a
    // plain `zarvel run`.
    app.desktopId = applicationIdFor(app.appId, std::nullopt);
    app.packageName = debianPackageName(app.appId);
    app.name = singleLine(appDisplayName(bundle).value_or(app.appId));
    if (app.name.empty())
        app.name = app.appId;
    app.summary = optionalText(info, "ZarvelSummary").value_or("A web app made with Zarvel");
    app.description = textFor(info, "ZarvelDescription");
    // A description with no paragraphs falls back to the summary, which always has a value.
    if (paragraphs(app.description).empty())
        app.description = app.summary;
    std::string version = textFor(info, "CFBundleShortVersionString");
    // A version that isValidPackageVersion rejects, or a missing one, becomes "1.0".
    app.version = isValidPackageVersion(version) ? version : "1.0";
    app.license = optionalText(info, "ZarvelLicense");
    app.developer = optionalText(info, "ZarvelDeveloper");
    // Fallback order: ZarvelMaintainer, then ZarvelDeveloper, then the app's name.
    app.maintainer = optionalText(info, "ZarvelMaintainer").value_or(app.developer.value_or(app.name));
    for (const auto& scheme : bundleUrlSchemes(bundle)) {
        if (isValidUrlScheme(scheme))
            app.urlSchemes.push_back(scheme);
    }
    // hasIcon is true only when the icon's place can be worked out, so an unreadable PNG counts as
    // no icon.
    app.hasIcon = packagedIconPath(bundle, app).has_value();
    return app;
}

std::optional<fs::path> packagedIconPath(const Bundle& bundle, const AppPackageInfo& app)
{
    auto icon = bundleIcon(bundle.root());
    if (!icon)
        return std::nullopt;
    bool scalable = icon->extension() == ".svg";
    // An SVG goes to the scalable folder and needs no width; a PNG whose header does not read
    // gives nothing.
    auto width = scalable ? std::optional<int>(0) : pngWidth(*icon);
    if (!width)
        return std::nullopt;
    return iconThemeFolder(scalable, *width) / (app.desktopId + icon->extension().string());
}

int bundleCommand(const BundleOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(options.bundle, error)) {
        std::cerr << "zarvel bundle: no bundle folder at " << options.bundle.string() << "\n";
        return 1;
    }
    // canonical with an error code does not throw; the folder was checked just above.
    Bundle bundle(fs::canonical(options.bundle, error));
    // BundleUse::Package applies the packaging rules. Errors stop even a plain check; only the
    // message differs.
    bool errors = reportProblems(checkBundle(bundle, ZarvelDelegate::kStartPage, BundleUse::Package));
    if (errors) {
        std::cerr << "zarvel bundle: " << bundle.root().string() << " has faults (above)"
                  << (options.output == BundleOptions::Output::Check ? "" : "; nothing was made") << "\n";
        return 1;
    }
    AppPackageInfo app = appPackageInfo(bundle);
    // Without --out, files go to the current directory.
    fs::path outDir = options.outDir.value_or(fs::current_path(error));
    switch (options.output) {
    case BundleOptions::Output::Check:
        std::cout << bundle.root().string() << ": ready to ship as " << app.packageName << " " << app.version << "\n";
        return 0;
    case BundleOptions::Output::Deb:
        if (auto package = buildDebPackage(bundle, app, outDir)) {
            std::cout << "Built " << package->string() << "\n";
            return 0;
        }
        return 1;
    case BundleOptions::Output::Flatpak:
        if (auto manifest = writeFlatpakManifest(bundle, app, outDir)) {
            std::cout << "Wrote " << manifest->string() << "; build it with flatpak-builder (it needs the GNOME "
                      << "runtime and SDK)\n";
            return 0;
        }
        return 1;
    }
    return 1;
}

}  // namespace zarvel::cli
