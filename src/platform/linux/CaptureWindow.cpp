/*
 * Shows a modal GTK window that previews the camera, then takes a still, crops it to a square or
 * records a movie. The constructor only stores its parts; show builds the widgets, adds a tick
 * callback that pulls the newest frame on each frame-clock tick, and starts the source. The
 * shutter either finishes with the frame, freezes it as still_ for the crop step, or starts and
 * stops a recording. The crop step draws a square over the still on a drawing area, and dragging
 * it moves crop_ in the still's coordinates. Every ending goes through finish, which sets done_,
 * closes the window, then runs exactly one callback.
 */
#include "platform/linux/CaptureWindow.h"

#include <algorithm>

#include "platform/linux/CairoImages.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

namespace {

GtkWindow* applicationWindow()
{
    // Null when the app is not a GtkApplication; the window is then shown without a parent.
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

// The picture's pixels as a texture, without a copy: the texture keeps the surface alive.
GdkTexture* textureOf(const Picture& picture)
{
    // The bitmap is taken to be a CairoBitmap, the kind pullFrame makes.
    const auto& bitmap = static_cast<const CairoBitmap&>(*picture.bitmap);
    // This extra reference belongs to the GBytes and is dropped by its free function when the
    // texture lets the bytes go.
    cairo_surface_t* surface = cairo_surface_reference(bitmap.surface());
    // Flushed so any pending Cairo drawing is in the data before GDK reads it.
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // A 640-pixel ARGB32 surface has a stride of 2560, so 480 rows give 1,228,800 bytes.
    GBytes* bytes = g_bytes_new_with_free_func(cairo_image_surface_get_data(surface),
                                               gsize(stride) * gsize(bitmap.height()),
                                               [](gpointer s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); },
                                               surface);
    // GDK_MEMORY_DEFAULT is the same layout as Cairo's ARGB32, so the bytes are used as they are.
    GdkTexture* texture = gdk_memory_texture_new(bitmap.width(), bitmap.height(), GDK_MEMORY_DEFAULT, bytes, stride);
    // The texture holds its own reference to the bytes.
    g_bytes_unref(bytes);
    return texture;
}

template <typename Handler>
GtkWidget* button(const char* label, Handler handler, gpointer self)
{
    GtkWidget* widget = gtk_button_new_with_mnemonic(label);
    // The unary + turns a capture-less lambda into a plain function pointer that G_CALLBACK can
    // cast.
    g_signal_connect(widget, "clicked", G_CALLBACK(+handler), self);
    return widget;
}

}  // namespace

RectF CaptureWindow::centredSquare(SizeF size)
{
    float side = std::min(size.width, size.height);
    // For 640 × 480 the side is 480, placed at x 80, y 0.
    return {(size.width - side) / 2.0f, (size.height - side) / 2.0f, side, side};
}

CaptureWindow::CaptureWindow(std::unique_ptr<CameraSource> source, bool allowsEditing, Callbacks callbacks,
                             std::filesystem::path moviePath)
    : source_(std::move(source)),
      allowsEditing_(allowsEditing),
      callbacks_(std::move(callbacks)),
      moviePath_(std::move(moviePath))
{
}

CaptureWindow::~CaptureWindow()
{
    close();
}

void CaptureWindow::show()
{
    window_ = GTK_WINDOW(gtk_window_new());
    // The sunk reference belongs to this object and is dropped in close.
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, "Camera");
    gtk_window_set_modal(window_, TRUE);
    gtk_window_set_default_size(window_, 640, 540);
    if (GtkWindow* parent = applicationWindow())
        gtk_window_set_transient_for(window_, parent);
    // Returning TRUE stops GTK from closing the window itself; pressCancel closes it through
    // finish instead.
    closeHandler_ = g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                                         static_cast<CaptureWindow*>(self)->pressCancel();
                                         return TRUE;
                                     }),
                                     this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    picture_ = GTK_PICTURE(gtk_picture_new());
    gtk_picture_set_can_shrink(picture_, TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(picture_), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(picture_), TRUE);
    GtkWidget* stage = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(stage), GTK_WIDGET(picture_));
    overlay_ = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(overlay_), drawCropOverlay, this, nullptr);
    gtk_widget_set_visible(overlay_, FALSE);
    GtkGesture* drag = gtk_gesture_drag_new();
    // Drag offsets are measured from where the drag began, so the crop at that moment is kept and
    // each update is applied to it rather than added up.
    g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag*, double, double, gpointer self) {
                         auto* window = static_cast<CaptureWindow*>(self);
                         window->dragStart_ = window->crop_;
                     }),
                     this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag*, double dx, double dy, gpointer self) {
                         static_cast<CaptureWindow*>(self)->moveCrop(dx, dy);
                     }),
                     this);
    gtk_widget_add_controller(overlay_, GTK_EVENT_CONTROLLER(drag));
    gtk_overlay_add_overlay(GTK_OVERLAY(stage), overlay_);
    gtk_box_append(GTK_BOX(box), stage);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(bar, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(bar, 6);
    gtk_box_append(GTK_BOX(bar), button("_Cancel", [](GtkButton*, gpointer self) {
                                            static_cast<CaptureWindow*>(self)->pressCancel();
                                        }, this));
    // The shutter stays insensitive until onTick shows the first frame.
    shutter_ = button(
        moviePath_.empty() ? "_Take Photo" : "_Record",
        [](GtkButton*, gpointer self) { static_cast<CaptureWindow*>(self)->pressShutter(); }, this);
    gtk_widget_add_css_class(shutter_, "suggested-action");
    gtk_widget_set_sensitive(shutter_, FALSE);
    gtk_box_append(GTK_BOX(bar), shutter_);
    retake_ = button("_Retake", [](GtkButton*, gpointer self) {
        static_cast<CaptureWindow*>(self)->leaveCropStep();
    }, this);
    use_ = button("_Use Photo", [](GtkButton*, gpointer self) {
        static_cast<CaptureWindow*>(self)->pressUsePhoto();
    }, this);
    gtk_widget_add_css_class(use_, "suggested-action");
    gtk_widget_set_visible(retake_, FALSE);
    gtk_widget_set_visible(use_, FALSE);
    gtk_box_append(GTK_BOX(bar), retake_);
    gtk_box_append(GTK_BOX(bar), use_);
    gtk_box_append(GTK_BOX(box), bar);
    gtk_window_set_child(window_, box);

    // Tied to the picture widget, the callback runs once per frame-clock tick while that widget is
    // mapped.
    tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(picture_), onTick, this, nullptr);
    gtk_window_present(window_);
    // start answers no only when the pipeline cannot be built, which the source has already
    // reported through its failed callback.
    if (!source_->start())
        return;  // the source has told of its failure
}

void CaptureWindow::close()
{
    // The tick is removed while picture_ still exists; clearing each member makes a second close
    // do nothing.
    if (tick_ && picture_)
        gtk_widget_remove_tick_callback(GTK_WIDGET(picture_), std::exchange(tick_, 0));
    if (source_)
        source_->stop();
    if (window_) {
        // Disconnected first so that destroying the window does not fire close-request into
        // pressCancel.
        g_signal_handler_disconnect(window_, closeHandler_);
        gtk_window_destroy(window_);
        g_object_unref(std::exchange(window_, nullptr));
    }
    picture_ = nullptr;
}

gboolean CaptureWindow::onTick(GtkWidget*, GdkFrameClock*, gpointer data)
{
    auto* self = static_cast<CaptureWindow*>(data);
    // While a still is shown the preview freezes; the appsink meanwhile keeps only the newest
    // frame.
    if (self->still_)
        return G_SOURCE_CONTINUE;
    if (auto frame = self->source_->pullFrame()) {
        self->frame_ = std::move(frame);
        self->showPicture(*self->frame_);
        gtk_widget_set_sensitive(self->shutter_, TRUE);
    }
    return G_SOURCE_CONTINUE;
}

void CaptureWindow::showPicture(const Picture& picture)
{
    GdkTexture* texture = textureOf(picture);
    gtk_picture_set_paintable(picture_, GDK_PAINTABLE(texture));
    // The picture widget holds its own reference to the texture.
    g_object_unref(texture);
}

void CaptureWindow::pressShutter()
{
    // Ignored before the first frame or after the window has finished.
    if (done_ || !frame_)
        return;
    if (!moviePath_.empty()) {
        toggleRecording();
        return;
    }
    if (!allowsEditing_) {
        // Copied by value because finish closes the window before the callback runs.
        Picture still = *frame_;
        finish([captured = callbacks_.captured, still] { captured(still, std::nullopt); });
        return;
    }
    // A copy of the current frame, which onTick no longer replaces on screen.
    still_ = frame_;
    enterCropStep();
}

void CaptureWindow::toggleRecording()
{
    if (!source_->isRecording()) {
        if (!source_->startRecording(moviePath_.string())) {
            finish([failed = callbacks_.failed] { failed("the movie cannot be recorded"); });
            return;
        }
        gtk_button_set_label(GTK_BUTTON(shutter_), "_Stop Recording");
        gtk_button_set_use_underline(GTK_BUTTON(shutter_), TRUE);
        gtk_widget_add_css_class(shutter_, "destructive-action");
        return;
    }
    // Insensitive while the movie is finalised, so the stop cannot be pressed twice; the end comes
    // back through the bus watch.
    gtk_widget_set_sensitive(shutter_, FALSE);
    source_->stopRecording([this](bool complete) {
        // Copied because finish closes the window and the callback may drop it.
        auto movie = moviePath_;
        if (!complete) {
            std::error_code error;
            // Errors from removing are ignored; the failure is reported either way.
            std::filesystem::remove(movie, error);
            finish([failed = callbacks_.failed] { failed("the movie could not be completed"); });
            return;
        }
        finish([recorded = callbacks_.recorded, movie] { recorded(movie); });
    });
}

void CaptureWindow::enterCropStep()
{
    // Each crop step starts again from the centred square.
    crop_ = centredSquare(still_->size());
    showPicture(*still_);
    gtk_widget_set_visible(overlay_, TRUE);
    gtk_widget_set_visible(shutter_, FALSE);
    gtk_widget_set_visible(retake_, TRUE);
    gtk_widget_set_visible(use_, TRUE);
    gtk_widget_queue_draw(overlay_);
}

void CaptureWindow::leaveCropStep()
{
    // Clearing the still lets the next tick resume the preview; the shutter stays sensitive since
    // a frame has already come.
    still_.reset();
    gtk_widget_set_visible(overlay_, FALSE);
    gtk_widget_set_visible(shutter_, TRUE);
    gtk_widget_set_visible(retake_, FALSE);
    gtk_widget_set_visible(use_, FALSE);
}

void CaptureWindow::pressUsePhoto()
{
    if (done_ || !still_)
        return;
    Picture still = *still_;
    RectF crop = crop_;
    // The crop is in the still's own coordinates, not the widget's.
    finish([captured = callbacks_.captured, still, crop] { captured(still, crop); });
}

void CaptureWindow::pressCancel()
{
    if (done_)
        return;
    if (!moviePath_.empty() && source_->isRecording()) {
        // A movie cut short is no movie: nothing is left behind.
        source_->stop();
        std::error_code error;
        std::filesystem::remove(moviePath_, error);
    }
    finish(callbacks_.cancelled);
}

void CaptureWindow::finish(std::function<void()> tell)
{
    // done_ is set before closing, so any press arriving meanwhile is ignored.
    done_ = true;
    close();
    // Telling may drop this window: nothing of it is touched afterwards.
    tell();
}

RectF CaptureWindow::cropInWidget(int width, int height) const
{
    SizeF size = still_->size();
    // The still is scaled to fit and centred, as the picture widget shows it. A 640 × 480 still in
    // an 800 × 500 widget scales by 500/480 ≈ 1.042, giving a left margin of about 66.7 and none
    // on top; a crop at x 80 lands near 150.
    float scale = std::min(width / size.width, height / size.height);
    float left = (width - size.width * scale) / 2.0f;
    float top = (height - size.height * scale) / 2.0f;
    return {left + crop_.x * scale, top + crop_.y * scale, crop_.width * scale, crop_.height * scale};
}

void CaptureWindow::moveCrop(double dx, double dy)
{
    if (!still_)
        return;
    SizeF size = still_->size();
    int width = gtk_widget_get_width(overlay_);
    int height = gtk_widget_get_height(overlay_);
    // Widget offsets are divided by this scale into still coordinates: at scale 0.5, a 40-pixel
    // drag moves the square by 80.
    float scale = std::min(width / size.width, height / size.height);
    // Zero before the overlay has been given a size.
    if (scale <= 0)
        return;
    // Clamped so the square never leaves the still.
    crop_.x = std::clamp(dragStart_.x + float(dx) / scale, 0.0f, size.width - crop_.width);
    crop_.y = std::clamp(dragStart_.y + float(dy) / scale, 0.0f, size.height - crop_.height);
    gtk_widget_queue_draw(overlay_);
}

void CaptureWindow::drawCropOverlay(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data)
{
    auto* self = static_cast<CaptureWindow*>(data);
    if (!self->still_)
        return;
    RectF square = self->cropInWidget(width, height);
    // Dim everything but the square.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_rectangle(cr, square.x, square.y, square.width, square.height);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    // The half-pixel offset puts the 1-pixel border on whole pixels so it draws sharp.
    cairo_rectangle(cr, square.x + 0.5, square.y + 0.5, square.width - 1, square.height - 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

}  // namespace zarvel::platform::linux_backend
