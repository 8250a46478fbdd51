#pragma once

#include <memory>
#include <vector>

#include "platform/ControllerView.h"
#include "platform/sim/SimApplication.h"

namespace zarvel::platform::sim {

// An embedded host's view without a display: it records the web views put into it and the
// launch covers its parent made.
class SimControllerView : public ControllerView {
public:
    void addWebViewAtBack(std::shared_ptr<BrowserView> webView) override { webViews.push_back(std::move(webView)); }
    std::shared_ptr<SplashView> createSplashViewInParent() override
    {
        splashViews.push_back(std::make_shared<SimSplashView>());
        return splashViews.back();
    }

    std::vector<std::shared_ptr<BrowserView>> webViews;
    std::vector<std::shared_ptr<SimSplashView>> splashViews;
};

}  // namespace zarvel::platform::sim
