#pragma once

#include <functional>

#include "bridge/ZVPlugin.h"

namespace zarvel {

// A placeholder for device-motion and device-orientation events: it asks the page whether
// the web view offers those events itself; its start hooks do nothing. No page actions.
class ZVMotion : public ZVPlugin {
public:
    using Answer = std::function<void(bool)>;

    using ZVPlugin::ZVPlugin;

    // The page's answer comes later (scripts never block the main loop): yes exactly when
    // the page answered the text "true".
    void deviceMotionAvailable(Answer answer);
    void deviceOrientationAvailable(Answer answer);
    void startDeviceMotionEvents() {}
    void startDeviceOrientationEvents() {}

protected:
    const ActionTable& actions() const override;

private:
    void ask(const char* expression, Answer answer);
};

}  // namespace zarvel
