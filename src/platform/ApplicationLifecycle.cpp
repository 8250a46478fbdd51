#include "platform/ApplicationLifecycle.h"

namespace zarvel::platform {

void ApplicationLifecycle::focusChanged(bool focused)
{
    focused_ = focused;
    update();
}

void ApplicationLifecycle::visibilityChanged(bool visible)
{
    hidden_ = !visible;
    update();
}

void ApplicationLifecycle::sleepChanged(bool sleeping)
{
    sleeping_ = sleeping;
    update();
}

void ApplicationLifecycle::update()
{
    const bool background = hidden_ || sleeping_;
    // A window in the background cannot be the active one, whatever the focus says: some
    // window managers leave the focus on a minimised window.
    const bool active = focused_ && !background;

    if (active_ && !active) {
        active_ = false;
        delegate_.applicationWillResignActive();
    }
    if (background != background_) {
        background_ = background;
        if (background)
            delegate_.applicationDidEnterBackground();
        else
            delegate_.applicationWillEnterForeground();
    }
    if (!active_ && active) {
        active_ = true;
        delegate_.applicationDidBecomeActive();
    }
}

}  // namespace zarvel::platform
