#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/ControllerView.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// An embedded host's view on GTK 4: two overlays, one inside the other. The inner one is
// the controller's view, with the web view at its back; the outer one is its parent, which
// lays the launch cover over the controller's view. The embedding application places the
// outer one (widget()) in its own window like any other widget.
class GtkControllerView : public ControllerView {
public:
    GtkControllerView();
    ~GtkControllerView() override;
    GtkControllerView(const GtkControllerView&) = delete;
    GtkControllerView& operator=(const GtkControllerView&) = delete;

    void addWebViewAtBack(std::shared_ptr<BrowserView> webView) override;
    std::shared_ptr<SplashView> createSplashViewInParent() override;

    // What the embedding application puts in its window.
    GtkWidget* widget() const { return GTK_WIDGET(parent_.get()); }

private:
    GRef<GtkOverlay> parent_;
    GRef<GtkOverlay> view_;
    std::shared_ptr<BrowserView> webView_;
};

}  // namespace zarvel::platform::linux_backend
