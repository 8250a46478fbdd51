#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The application's one window: a GtkApplicationWindow filled by the web view.
class GtkShellWindow : public Window {
public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 720;
    // A tablet in portrait, for apps laid out as on a tablet.
    static constexpr int kTabletWidth = 768;
    static constexpr int kTabletHeight = 1024;

    GtkShellWindow(GtkApplication* application, const std::string& title, bool tabletSize = false);
    ~GtkShellWindow() override;
    GtkShellWindow(const GtkShellWindow&) = delete;
    GtkShellWindow& operator=(const GtkShellWindow&) = delete;

    // Window
    void setContent(std::shared_ptr<BrowserView> webView) override;
    void makeKeyAndVisible() override;
    std::shared_ptr<SplashView> createSplashView() override;

    GtkWindow* gtkWindow() const { return window_.get(); }

private:
    static void onDestroy(GtkWidget*, gpointer);

    GRef<GtkWindow> window_;
    // The web view at the bottom, the launch cover layered over it.
    GRef<GtkOverlay> overlay_;
    std::shared_ptr<BrowserView> content_;
    bool destroyed_ = false;
};

}  // namespace zarvel::platform::linux_backend
