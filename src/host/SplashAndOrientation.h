#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/Value.h"
#include "host/Bundle.h"
#include "host/ZarvelViewController.h"
#include "platform/Application.h"
#include "platform/Device.h"

namespace zarvel {

// The application host's launch cover and rotation: the splash shown from the first
// orientation notification until the page is ready, and the interface orientation that
// follows the device when the page and the supported list agree.
class SplashAndOrientation {
public:
    // Starts the device's orientation notifications and listens to them. `settings` is the
    // host's settings file, read when the splash is built.
    SplashAndOrientation(platform::Device& device, platform::Application& application, const Bundle& bundle,
                         const Value& settings);
    SplashAndOrientation(const SplashAndOrientation&) = delete;
    SplashAndOrientation& operator=(const SplashAndOrientation&) = delete;

    // The window the splash covers and the controller that turns; both exist once the host
    // has launched. Notifications before that turn nothing and build no splash.
    void attach(std::shared_ptr<platform::Window> window, std::shared_ptr<ZarvelViewController> controller);

    // Whether a notification may build the splash; without a condition it always may. An
    // embedded host shows its splash only when the embedding application asks for one.
    void setSplashCondition(std::function<bool()> allowed) { splashAllowed_ = std::move(allowed); }

    // On each device orientation notification: builds the splash the first time, and
    // turns the interface to the device's orientation when the page and the supported
    // list allow it (the compositor turns the screen; the page is told).
    void receivedOrientationChange();
    // Builds and shows the launch picture and the spinner over the window's content.
    void showSplashScreen();
    // Hides or shows the splash views; nothing when the splash was never built.
    void setSplashHidden(bool hidden);
    const std::shared_ptr<platform::SplashView>& splashView() const { return splashView_; }

    // Whether the device is a tablet, and the picture name the platform loads for a base name.
    bool isIPad() const;
    std::string resolveImageResource(const std::string& baseName) const;

private:
    std::optional<std::string> launchPictureFile(const std::string& name, bool tablet) const;
    void rotateToDeviceOrientation();

    platform::Device& device_;
    platform::Application& application_;
    const Bundle& bundle_;
    const Value& settings_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<ZarvelViewController> controller_;
    std::shared_ptr<platform::SplashView> splashView_;
    std::function<bool()> splashAllowed_;
    platform::NotificationCenter::Subscription orientationObservation_;
};

}  // namespace zarvel
