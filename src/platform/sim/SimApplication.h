#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/sim/SimWebView.h"

namespace zarvel::platform::sim {

using SimBrowserView = SimWebView;

// Records what the host asks of the launch cover.
class SimSplashView : public SplashView {
public:
    // pictureShown records that the call happened, even when path is empty.
    void showPicture(const std::optional<std::string>& path, double angle) override
    {
        picture = path;
        rotation = angle;
        pictureShown = true;
    }
    void showSpinner(int style, bool added) override
    {
        spinnerStyle = style;
        spinnerAdded = added;
    }
    void setHidden(bool isHidden) override { hidden = isHidden; }

    bool pictureShown = false;
    std::optional<std::string> picture;
    double rotation = 0;
    // Stays empty until showSpinner is called, so a test can tell "never asked" from any style.
    std::optional<int> spinnerStyle;
    bool spinnerAdded = false;
    bool hidden = false;
};

class SimWindow : public Window {
public:
    // Each call makes a new view, and earlier ones stay in splashViews.
    std::shared_ptr<SplashView> createSplashView() override
    {
        splashViews.push_back(std::make_shared<SimSplashView>());
        return splashViews.back();
    }
    std::vector<std::shared_ptr<SimSplashView>> splashViews;

    void setContent(std::shared_ptr<BrowserView> webView) override { content = std::move(webView); }
    void makeKeyAndVisible() override { visible = true; }

    std::shared_ptr<BrowserView> content;
    bool visible = false;
};

// The windowing side without a display: it records windows, web views and URLs opened.
class SimApplication : public Application {
public:
    std::shared_ptr<Window> createWindow() override
    {
        windows.push_back(std::make_shared<SimWindow>());
        return windows.back();
    }
    std::shared_ptr<BrowserView> createWebView() override
    {
        webViews.push_back(std::make_shared<SimBrowserView>());
        return webViews.back();
    }
    bool canOpenURL(const std::string& url) override
    {
        auto colon = url.find(':');
        return colon != std::string::npos && openableSchemes.count(url.substr(0, colon));
    }
    // Only recorded; canOpenURL is not consulted.
    void openURL(const std::string& url) override { openedURLs.push_back(url); }
    int statusBarOrientation() override { return statusBar; }
    void setStatusBarOrientation(int orientation) override { statusBar = orientation; }
    void setNetworkActivityIndicatorVisible(bool visible) override { networkActivityIndicatorVisible = visible; }
    void acceptAllCookies(const std::string& storagePath) override { cookieStorage = storagePath; }
    // Only records the code; the process keeps running.
    void terminate(int exitCode) override { terminatedWithCode = exitCode; }

    std::vector<std::shared_ptr<SimWindow>> windows;
    std::vector<std::shared_ptr<SimBrowserView>> webViews;
    std::vector<std::string> openedURLs;
    std::set<std::string> openableSchemes{"http", "https", "mailto"};
    int statusBar = 1;
    bool networkActivityIndicatorVisible = false;
    std::optional<std::string> cookieStorage;
    std::optional<int> terminatedWithCode;
};

}  // namespace zarvel::platform::sim
