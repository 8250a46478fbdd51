#include "host/SplashAndOrientation.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/SettingsValues.h"
#include "host/SplashScreen.h"

namespace zarvel {

SplashAndOrientation::SplashAndOrientation(platform::Device& device, platform::Application& application,
                                           const Bundle& bundle, const Value& settings)
    : device_(device), application_(application), bundle_(bundle), settings_(settings)
{
    device_.beginGeneratingDeviceOrientationNotifications();
    orientationObservation_ = device_.notifications().observe(platform::kDeviceOrientationDidChange,
                                                              [this](const auto&) { receivedOrientationChange(); });
}

void SplashAndOrientation::attach(std::shared_ptr<platform::Window> window,
                                  std::shared_ptr<ZarvelViewController> controller)
{
    window_ = std::move(window);
    controller_ = std::move(controller);
}

bool SplashAndOrientation::isIPad() const
{
    return zarvel::isIPad(device_.userInterfaceIdiom());
}

std::string SplashAndOrientation::resolveImageResource(const std::string& baseName) const
{
    return zarvel::resolveImageResource(baseName, device_.properties().systemVersion, isIPad());
}

void SplashAndOrientation::receivedOrientationChange()
{
    // Built once: later notifications neither rebuild nor turn the picture.
    if (!splashView_ && (!splashAllowed_ || splashAllowed_()))
        showSplashScreen();
    rotateToDeviceOrientation();
}

void SplashAndOrientation::showSplashScreen()
{
    if (!window_)
        return;
    auto launchImageFile = bundle_.infoDictionary().value("UILaunchImageFile", Value());
    std::optional<std::string> base;
    if (launchImageFile.is_string())
        base = launchImageFile.get<std::string>();
    bool tablet = isIPad();
    auto picture = chooseLaunchPicture(tablet, device_.orientation(), application_.statusBarOrientation(), base);

    splashView_ = window_->createSplashView();
    if (!splashView_)
        return;
    auto file = launchPictureFile(resolveImageResource(picture.name), tablet);
    if (!file)
        device_.log().write(missingPictureWarning(picture.name, picture.orientation, tablet));
    splashView_->showPicture(file, picture.rotation);
    // The spinner runs even when it is not added, as the platform's would.
    splashView_->showSpinner(spinnerStyle(settings_), boolSetting(settings_, "ShowSplashScreenSpinner", true));
}

void SplashAndOrientation::setSplashHidden(bool hidden)
{
    if (splashView_)
        splashView_->setHidden(hidden);
}

// Launch pictures are PNG files in the bundle root. A resolved name that already is a file
// name is taken as it is; a bare name finds its tablet variant first on a tablet.
std::optional<std::string> SplashAndOrientation::launchPictureFile(const std::string& name, bool tablet) const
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
        auto path = bundle_.root() / candidate;
        if (fs::is_regular_file(path, error))
            return path.string();
    }
    return std::nullopt;
}

void SplashAndOrientation::rotateToDeviceOrientation()
{
    if (!controller_)
        return;
    // Device and interface orientations share their numbers for the four upright
    // positions; lying flat or unknown leaves the interface as it is.
    int orientation = device_.orientation();
    if (orientation < 1 || orientation > 4 || orientation == controller_->interfaceOrientation())
        return;
    std::weak_ptr<ZarvelViewController> controller = controller_;
    auto* application = &application_;
    controller_->shouldAutorotateToInterfaceOrientation(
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
