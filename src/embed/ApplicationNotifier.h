#pragma once

#include "platform/Application.h"
#include "platform/NotificationCenter.h"

namespace zarvel::embed {

// The application's events as the notifications an embedded host and its plugins observe
// on their device: the embedding application is not the host's delegate, it only tells.
class ApplicationNotifier : public platform::ApplicationDelegate {
public:
    explicit ApplicationNotifier(platform::NotificationCenter& center) : center_(center) {}

    bool handleOpenURL(const std::string& url) override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void applicationDidReceiveMemoryWarning() override;

private:
    platform::NotificationCenter& center_;
    bool terminated_ = false;
};

}  // namespace zarvel::embed
