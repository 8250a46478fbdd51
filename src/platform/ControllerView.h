#pragma once

#include <memory>

#include "platform/BrowserView.h"
#include "platform/SplashView.h"

namespace zarvel::platform {

// The view of an embedded host's controller: one area of another application's window,
// not a window of its own. The embedding application places it; the host fills it.
class ControllerView {
public:
    virtual ~ControllerView() = default;

    // Puts the web view into this view, behind whatever the view holds already, filling it
    // and following its size.
    virtual void addWebViewAtBack(std::shared_ptr<BrowserView> webView) = 0;
    // The launch cover, laid by this view's parent over this view only (never over the rest
    // of the embedding window); none where the parent cannot show one.
    virtual std::shared_ptr<SplashView> createSplashViewInParent() = 0;
};

}  // namespace zarvel::platform
