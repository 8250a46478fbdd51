#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/RecorderScreen.h"

namespace zarvel::platform::linux_backend {

// The recorder screen as a libadwaita window over the app's window, as large as it: a header
// bar with Done, then the pictures and the record button where the layout puts them, and a
// status line below. Pictures the bundle lacks are drawn by the shell. The screen reader
// hears the button's label, the time label's hint and role, and announcements through
// GTK's announce call where GTK has one (4.14 on), else through the status line, an
// accessible of the status role whose text changes (an AT-SPI live region).
class GtkRecorderScreens : public RecorderScreens {
public:
    // The window the screen covers; by default the application's active window.
    using ParentWindow = std::function<GtkWindow*()>;

    explicit GtkRecorderScreens(ParentWindow parent = {}) : parent_(std::move(parent)) {}

    float screenWidth() override;
    ScreenPicture picture(const std::string& name, const std::filesystem::path& bundleFile) override;
    bool offersAnnouncements() override { return true; }
    std::unique_ptr<RecorderScreenView> present(const RecorderScreenLayout& layout,
                                                RecorderScreenCallbacks callbacks) override;

    // The window of a screen this made, for tests that press its buttons and take pictures.
    static GtkWindow* windowOf(RecorderScreenView& view);
    static GtkWidget* recordButtonOf(RecorderScreenView& view);
    static GtkWidget* doneButtonOf(RecorderScreenView& view);
    static GtkWidget* timeLabelOf(RecorderScreenView& view);
    static GtkWidget* statusOf(RecorderScreenView& view);

    // The size of the shell's own picture of that name for a screen of that width.
    static SizeF defaultSize(const std::string& name, float width);
    // Width of a screen with no window to cover.
    static constexpr float kDefaultWidth = 360;

private:
    GtkWindow* parentWindow() const;
    ParentWindow parent_;
};

}  // namespace zarvel::platform::linux_backend
