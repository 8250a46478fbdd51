#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ViewController.h"
#include "platform/WebView.h"

namespace zarvel {

// The application host's root view controller: it holds the web view and the supported
// interface orientations, and tells the page its orientation.
class ZarvelViewController : public platform::ViewController {
public:
    const std::vector<int>& supportedOrientations() const { return supportedOrientations_; }
    void setSupportedOrientations(std::vector<int> orientations) { supportedOrientations_ = std::move(orientations); }

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }

    // The interface orientation the shell decided on (1 to 4). On Linux the compositor
    // turns the screen; the shell records the orientation and tells the page.
    int interfaceOrientation() const { return interfaceOrientation_; }
    void setInterfaceOrientation(int orientation) { interfaceOrientation_ = orientation; }

    // Asks the page's shouldRotateToOrientation(angle) whether the screen may turn to the
    // interface orientation; the answer arrives in `done`. A page without an answer leaves
    // it to the supported list.
    void shouldAutorotateToInterfaceOrientation(int orientation, std::function<void(bool)> done) const;
    // Whether the supported list allows the orientation; an empty list allows none.
    bool supportsOrientation(int orientation) const override;

    // The script that gives the page its orientation and fires "orientationchange".
    std::string rotationScript() const;
    // After a rotation (and after every page load): pushes the current interface
    // orientation, not the previous one, to the page.
    void didRotateFromInterfaceOrientation(int previousOrientation);

private:
    std::vector<int> supportedOrientations_{1};
    std::shared_ptr<platform::WebView> webView_;
    int interfaceOrientation_ = 1;
};

}  // namespace zarvel
