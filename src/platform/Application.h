#pragma once

#include <memory>
#include <string>

#include "platform/BrowserView.h"
#include "platform/SplashView.h"

namespace zarvel::platform {

// The application's one window.
class Window {
public:
    virtual ~Window() = default;
    virtual void setContent(std::shared_ptr<BrowserView> webView) = 0;
    virtual void makeKeyAndVisible() = 0;
    // The launch cover over the content; none where the window cannot show one.
    virtual std::shared_ptr<SplashView> createSplashView() { return nullptr; }
};

// The windowing side of the platform: windows, the web view, the system's URL handlers,
// the status bar and the cookie store.
class Application {
public:
    virtual ~Application() = default;

    virtual std::shared_ptr<Window> createWindow() = 0;
    virtual std::shared_ptr<BrowserView> createWebView() = 0;

    // Whether some other program of the system handles the URL, and handing it over.
    virtual bool canOpenURL(const std::string& url) = 0;
    virtual void openURL(const std::string& url) = 0;

    // Interface orientation numbers: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    virtual int statusBarOrientation() = 0;
    virtual void setStatusBarOrientation(int orientation) = 0;
    virtual void setNetworkActivityIndicatorVisible(bool visible) = 0;

    // Accept every cookie, kept across launches in the given file.
    virtual void acceptAllCookies(const std::string& storagePath) = 0;

    // Ends the application as a normal shutdown does (the delegate hears
    // applicationWillTerminate), and the process then exits with this code.
    virtual void terminate(int exitCode) = 0;
};

// What the platform tells the host about the application's life, on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool handleOpenURL(const std::string& url) = 0;
    virtual void applicationWillResignActive() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillTerminate() = 0;
    virtual void applicationDidReceiveMemoryWarning() = 0;
};

}  // namespace zarvel::platform
