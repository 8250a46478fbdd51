// The host's splash screen and rotation: the launch cover shown until the page is ready,
// and the interface orientation that follows the device when the page agrees.
#include <filesystem>
#include <system_error>

#include "host/SplashScreen.h"
#include "host/SettingsValues.h"
#include "host/ZarvelDelegate.h"

namespace zarvel {

bool ZarvelDelegate::isIPad() const
{
    return zarvel::isIPad(environment_.device.userInterfaceIdiom());
}

std::string ZarvelDelegate::resolveImageResource(const std::string& baseName) const
{
    return zarvel::resolveImageResource(baseName, environment_.device.properties().systemVersion, isIPad());
}

void ZarvelDelegate::receivedOrientationChange()
{
    // Built once: later notifications neither rebuild nor turn the picture.
    if (!splashView_)
        showSplashScreen();
    rotateToDeviceOrientation();
}

void ZarvelDelegate::showSplashScreen()
{
    if (!window_)
        return;
    auto launchImageFile = environment_.bundle.infoDictionary().value("UILaunchImageFile", Value());
    std::optional<std::string> base;
    if (launchImageFile.is_string())
        base = launchImageFile.get<std::string>();
    bool tablet = isIPad();
    auto picture = chooseLaunchPicture(tablet, environment_.device.orientation(),
                                       environment_.application.statusBarOrientation(), base);

    splashView_ = window_->createSplashView();
    if (!splashView_)
        return;
    auto file = launchPictureFile(resolveImageResource(picture.name), tablet);
    if (!file)
        log().write(missingPictureWarning(picture.name, picture.orientation, tablet));
    splashView_->showPicture(file, picture.rotation);
    // The spinner runs even when it is not added, as the platform's would.
    splashView_->showSpinner(spinnerStyle(settings_), boolSetting(settings_, "ShowSplashScreenSpinner", true));
}

void ZarvelDelegate::setSplashHidden(bool hidden)
{
    if (splashView_)
        splashView_->setHidden(hidden);
}

// Launch pictures are PNG files in the bundle root. A resolved name that already is a file
// name is taken as it is; a bare name finds its tablet variant first on a tablet.
std::optional<std::string> ZarvelDelegate::launchPictureFile(const std::string& name, bool tablet) const
{
    namespace fs = std::filesystem;
    std::vector<std::string> candidates;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
        candidates.push_back(name);
    } else {
        if (tablet)
            candidates.push_back(name + "~ipad.png");
        candidates.push_back(name + ".png");
    }
    for (const auto& candidate : candidates) {
        // Names come from Info.plist: none may lead out of the bundle.
        if (candidate.find('/') != std::string::npos)
            continue;
        std::error_code error;
        auto path = environment_.bundle.root() / candidate;
        if (fs::is_regular_file(path, error))
            return path.string();
    }
    return std::nullopt;
}

void ZarvelDelegate::rotateToDeviceOrientation()
{
    if (!viewController_)
        return;
    // Device and interface orientations share their numbers for the four upright
    // positions; lying flat or unknown leaves the interface as it is.
    int orientation = environment_.device.orientation();
    if (orientation < 1 || orientation > 4 || orientation == viewController_->interfaceOrientation())
        return;
    std::weak_ptr<ZarvelViewController> controller = viewController_;
    auto* application = &environment_.application;
    viewController_->shouldAutorotateToInterfaceOrientation(
        orientation, [controller, application, orientation](bool allowed) {
            auto current = controller.lock();
            if (!allowed || !current || current->interfaceOrientation() == orientation)
                return;
            int previous = current->interfaceOrientation();
            current->setInterfaceOrientation(orientation);
            application->setStatusBarOrientation(orientation);
            current->didRotateFromInterfaceOrientation(previous);
        });
}

}  // namespace zarvel
