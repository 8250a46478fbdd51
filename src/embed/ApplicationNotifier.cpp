/*
 * Turns each application event it is told into a post on the device's notification center, which
 * is what the host and its plugins observe. Opening a URL is always reported as handled. The
 * terminated_ flag is the only state kept, and it limits the terminate notice to one post.
 */
#include "ApplicationNotifier.h"

#include "host/ZVViewController.h"

namespace zarvel::embed {

bool ApplicationNotifier::handleOpenURL(const std::string& url)
{
    center_.post(platform::notification::kHandleOpenURL, url);
    return true;
}

void ApplicationNotifier::applicationWillResignActive()
{
    center_.post(notification::kWillResignActive);
}

void ApplicationNotifier::applicationDidEnterBackground()
{
    center_.post(platform::notification::kDidEnterBackground);
}

void ApplicationNotifier::applicationWillEnterForeground()
{
    center_.post(platform::notification::kWillEnterForeground);
}

void ApplicationNotifier::applicationDidBecomeActive()
{
    center_.post(notification::kDidBecomeActive);
}

// Told once, even when the end is reported twice.
void ApplicationNotifier::applicationWillTerminate()
{
    // The flag is never reset, so later terminate calls post nothing.
    if (terminated_)
        return;
    terminated_ = true;
    center_.post(platform::notification::kWillTerminate);
}

void ApplicationNotifier::applicationDidReceiveMemoryWarning()
{
    center_.post(platform::notification::kMemoryWarning);
}

}  // namespace zarvel::embed
