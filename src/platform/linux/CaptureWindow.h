#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Images.h"
#include "platform/linux/CameraSource.h"

namespace zarvel::platform::linux_backend {

// The camera over the app's window: a live preview, a shutter button and a cancel button;
// with editing allowed, a square crop step after the shutter (drag the square, then "Use
// Photo", or "Retake"). Closing the window cancels. Reusable by anything that takes a
// still from the camera; the source is handed in already made.
class CaptureWindow {
public:
    struct Callbacks {
        // The still and, with editing, the square kept (in the still's points).
        std::function<void(Picture still, std::optional<RectF> crop)> captured;
        std::function<void()> cancelled;
        // The camera could not be started or stopped working.
        std::function<void(const std::string& reason)> failed;
        // A movie was recorded and its file is complete.
        std::function<void(std::filesystem::path movie)> recorded;
    };

    // With a movie path the window records a movie there instead of taking a still: the
    // shutter starts and stops the recording.
    CaptureWindow(std::unique_ptr<CameraSource> source, bool allowsEditing, Callbacks callbacks,
                  std::filesystem::path moviePath = {});
    ~CaptureWindow();
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    // Shows the window modal over the app's window and starts the camera.
    void show();
    // Takes the window off the screen and stops the camera, telling no one.
    void close();

    // What the user does, for tests driving the window.
    void pressShutter();
    void pressCancel();
    void pressUsePhoto();
    GtkWindow* window() const { return window_; }
    bool hasFrame() const { return frame_.has_value(); }
    bool isCropping() const { return still_.has_value(); }
    bool isRecording() const { return source_ && source_->isRecording(); }

    // The square the crop step starts with: centred, as long as the shorter side.
    static RectF centredSquare(SizeF size);

private:
    static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
    static void drawCropOverlay(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    void showPicture(const Picture& picture);
    void enterCropStep();
    void leaveCropStep();
    void moveCrop(double dx, double dy);
    void finish(std::function<void()> tell);
    void toggleRecording();
    RectF cropInWidget(int width, int height) const;

    std::unique_ptr<CameraSource> source_;
    bool allowsEditing_;
    Callbacks callbacks_;
    std::filesystem::path moviePath_;
    GtkWindow* window_ = nullptr;
    GtkPicture* picture_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* shutter_ = nullptr;
    GtkWidget* retake_ = nullptr;
    GtkWidget* use_ = nullptr;
    guint tick_ = 0;
    gulong closeHandler_ = 0;
    std::optional<Picture> frame_;
    std::optional<Picture> still_;
    RectF crop_;
    RectF dragStart_;
    bool done_ = false;
};

}  // namespace zarvel::platform::linux_backend
