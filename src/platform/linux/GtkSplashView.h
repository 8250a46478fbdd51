#pragma once

#include <gtk/gtk.h>

#include "platform/SplashView.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The launch cover as two layers of the window's overlay: the picture at its own size in
// the middle (never scaled; turned in quarter turns, the only turns a launch picture gets)
// and a GtkSpinner above it.
class GtkSplashView : public SplashView {
public:
    explicit GtkSplashView(GtkOverlay* overlay);
    ~GtkSplashView() override;
    GtkSplashView(const GtkSplashView&) = delete;
    GtkSplashView& operator=(const GtkSplashView&) = delete;

    void showPicture(const std::optional<std::string>& path, double rotation) override;
    void showSpinner(int style, bool added) override;
    void setHidden(bool hidden) override;

private:
    GRef<GtkOverlay> overlay_;
    GRef<GtkWidget> picture_;
    GRef<GtkWidget> spinner_;
};

}  // namespace zarvel::platform::linux_backend
