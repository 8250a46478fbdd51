/*
 * Shows the audio recorder as a modal libadwaita window and draws its pictures, using built-in
 * drawings wherever the bundle gives no usable image file. GtkRecorderScreens sizes each picture,
 * from the file's pixel size or from a default tied to the parent window's width. present() then
 * builds a GtkRecorderScreenView from the resulting layout. The view lays out pictures, time label
 * and record button at fixed positions. The caller drives it through setters and post(), and taps
 * come back through RecorderScreenCallbacks. dismiss() or destruction disconnects the handlers
 * before destroying the window.
 */
#include "platform/linux/GtkRecorderScreens.h"

#include <adwaita.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>

#include "platform/DeviceAreas.h"
#include "platform/linux/LinuxDevice.h"

namespace zarvel::platform::linux_backend {

namespace {

// Styles the time label over the recording band and the record button. The button loses its
// padding, border and background so only its drawn face shows.
constexpr const char* kStyle =
    ".zarvel-recorder-time { color: white; font-weight: bold; font-size: 18px; }"
    ".zarvel-recorder-button { padding: 0; margin: 0; min-width: 0; min-height: 0;"
    "  background: none; border: none; box-shadow: none; }";

GtkWindow* activeWindow()
{
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

// Adds the style once per process, but only after a display exists. A call made with no display
// sets nothing, so a later call tries again.
void addStyleOnce()
{
    adw_init();
    static bool added = false;
    GdkDisplay* display = gdk_display_get_default();
    if (added || !display)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    added = true;
}

// A picture the screen draws: the bundle's file tiled over the area, or the shell's own.
struct PictureSource {
    // When surface is null, the name chooses the built-in drawing.
    std::string name;
    // Owned by the source, which the drawing area frees through its destroy notify.
    cairo_surface_t* surface = nullptr;

    ~PictureSource()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// Converts the file to an ARGB32 surface at its own pixel size. An empty path, or a file
// gdk-pixbuf cannot load, gives null, which means the default drawing is used.
cairo_surface_t* surfaceOfFile(const std::filesystem::path& file)
{
    GdkPixbuf* pixbuf = file.empty() ? nullptr : gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    if (!pixbuf)
        return nullptr;
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_paint(cr);
    cairo_destroy(cr);
    g_object_unref(pixbuf);
    return surface;
}

// Paints the whole clip with a linear blend from the top colour at y 0 to the bottom colour at y
// height.
void verticalGradient(cairo_t* cr, double height, double top[3], double bottom[3])
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top[0], top[1], top[2]);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom[0], bottom[1], bottom[2]);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
}

void drawMicrophone(cairo_t* cr, int width, int height)
{
    double top[3] = {0.20, 0.21, 0.23};
    double bottom[3] = {0.06, 0.06, 0.07};
    verticalGradient(cr, height, top, bottom);
    double unit = height / 10.0;
    double cx = width / 2.0;
    double cy = height * 0.45;
    // The capsule, its stand and its foot.
    double w = unit * 1.6;
    double h = unit * 3.6;
    cairo_new_sub_path(cr);
    // The upper semicircle comes first, then the lower one, and close_path joins their ends into a
    // capsule with round ends.
    cairo_arc(cr, cx, cy - h / 2 + w / 2, w / 2, M_PI, 0);
    cairo_arc(cr, cx, cy + h / 2 - w / 2, w / 2, 0, M_PI);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.85, 0.86, 0.88);
    cairo_fill(cr);
    cairo_set_line_width(cr, unit * 0.35);
    // A lower half-circle slightly wider than the capsule forms the cradle. Then comes a stem down
    // to 0.85 h below the centre, and a foot 1.4 capsule widths across.
    cairo_arc(cr, cx, cy, w * 1.05, 0, M_PI);
    cairo_move_to(cr, cx, cy + w * 1.05);
    cairo_line_to(cr, cx, cy + h * 0.85);
    cairo_move_to(cr, cx - w * 0.7, cy + h * 0.85);
    cairo_line_to(cr, cx + w * 0.7, cy + h * 0.85);
    cairo_stroke(cr);
}

// Draws a white ring inset 2 pixels, with a red stop square or record disc inside. At 72×72, r is
// 34, the square is 28.56 wide and the disc's radius is 26.52.
void drawFace(cairo_t* cr, int width, int height, bool stop)
{
    double cx = width / 2.0;
    double cy = height / 2.0;
    double r = std::min(width, height) / 2.0 - 2;
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_line_width(cr, 3);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.88, 0.11, 0.14);
    if (stop)
        cairo_rectangle(cr, cx - r * 0.42, cy - r * 0.42, r * 0.84, r * 0.84);
    else
        cairo_arc(cr, cx, cy, r * 0.78, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Names other than the three backgrounds draw a button face: the stop face only for stop_button,
// and the record face for every other name.
void drawDefault(const std::string& name, cairo_t* cr, int width, int height)
{
    if (name == "microphone") {
        drawMicrophone(cr, width, height);
    } else if (name == "controls_bg") {
        double top[3] = {0.24, 0.24, 0.26};
        double bottom[3] = {0.12, 0.12, 0.13};
        verticalGradient(cr, height, top, bottom);
    } else if (name == "recording_bg") {
        double top[3] = {0.75, 0.11, 0.16};
        double bottom[3] = {0.50, 0.06, 0.09};
        verticalGradient(cr, height, top, bottom);
    } else {
        drawFace(cr, width, height, name == "stop_button");
    }
}

// A loaded picture is painted from the origin and repeated across the area. A 40×40 file in a
// 320×100 area repeats 8 times across and 2.5 times down.
void drawPicture(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data)
{
    auto* source = static_cast<PictureSource*>(data);
    if (!source->surface) {
        drawDefault(source->name, cr, width, height);
        return;
    }
    cairo_set_source_surface(cr, source->surface, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint(cr);
}

// A drawing area that shows the picture; hidden from the screen reader, deaf to pointers.
GtkWidget* pictureArea(const ScreenPicture& picture, RectF frame)
{
    // From here the source belongs to the drawing area: the lambda deletes it when the area drops
    // its draw function.
    auto* source = new PictureSource{picture.name, surfaceOfFile(picture.file)};
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawPicture, source,
                                   [](gpointer data) { delete static_cast<PictureSource*>(data); });
    gtk_widget_set_size_request(area, int(std::lround(frame.width)), int(std::lround(frame.height)));
    // The area takes no pointer events, so a click on a face lands on the button that holds it.
    gtk_widget_set_can_target(area, FALSE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(area), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    return area;
}

// Sets the widget's size to the rounded frame and puts it at the frame's origin.
void place(GtkFixed* fixed, GtkWidget* widget, RectF frame)
{
    gtk_widget_set_size_request(widget, int(std::lround(frame.width)), int(std::lround(frame.height)));
    gtk_fixed_put(fixed, widget, frame.x, frame.y);
}

}  // namespace

// One recorder screen on view. It owns a reference to its window and keeps pointers to the widgets
// the setters change, which live as long as the window.
class GtkRecorderScreenView : public RecorderScreenView {
public:
    GtkRecorderScreenView(GtkWindow* parent, const RecorderScreenLayout& layout, RecorderScreenCallbacks callbacks)
        : callbacks_(std::move(callbacks))
    {
        addStyleOnce();
        // Sinking gives this view its own reference, which dismiss() releases after destroying the
        // window.
        window_ = GTK_WINDOW(adw_window_new());
        g_object_ref_sink(window_);
        gtk_window_set_title(window_, "Record Audio");
        gtk_window_set_modal(window_, TRUE);
        int width = int(std::lround(layout.content.width));
        // The window takes the parent's height. With no parent, or one not yet laid out (height
        // 0), -1 leaves the height to the content.
        int height = parent ? gtk_widget_get_height(GTK_WIDGET(parent)) : 0;
        gtk_window_set_default_size(window_, width, height > 0 ? height : -1);
        if (parent)
            gtk_window_set_transient_for(window_, parent);
        closeHandler_ = g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* header = adw_header_bar_new();
        // There are no title buttons, so leaving goes through Done, or through a close request
        // that onCloseRequest turns into Done.
        adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(header), FALSE);
        adw_header_bar_set_show_start_title_buttons(ADW_HEADER_BAR(header), FALSE);
        done_ = gtk_button_new_with_mnemonic("_Done");
        gtk_widget_add_css_class(done_, "suggested-action");
        g_signal_connect(done_, "clicked", G_CALLBACK(onDone), this);
        adw_header_bar_pack_end(ADW_HEADER_BAR(header), done_);
        gtk_box_append(GTK_BOX(box), header);

        GtkFixed* fixed = GTK_FIXED(gtk_fixed_new());
        gtk_widget_set_size_request(GTK_WIDGET(fixed), width, int(std::lround(layout.content.height)));
        // Later children of a GtkFixed draw over earlier ones, so this order stacks the band, time
        // and button above the backgrounds.
        gtk_fixed_put(fixed, pictureArea(layout.microphone, layout.microphoneFrame), layout.microphoneFrame.x,
                      layout.microphoneFrame.y);
        gtk_fixed_put(fixed, pictureArea(layout.controls, layout.controlsFrame), layout.controlsFrame.x,
                      layout.controlsFrame.y);
        // The band starts hidden until setRecordingBandHidden shows it.
        recordingBand_ = pictureArea(layout.recording, layout.recordingFrame);
        gtk_widget_set_visible(recordingBand_, FALSE);
        gtk_fixed_put(fixed, recordingBand_, layout.recordingFrame.x, layout.recordingFrame.y);

        // The running time: a timer to the screen reader, which reads it as it changes.
        time_ = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_TIMER, nullptr));
        gtk_label_set_text(GTK_LABEL(time_), layout.timeText.c_str());
        gtk_label_set_xalign(GTK_LABEL(time_), 0.5f);
        gtk_widget_add_css_class(time_, "zarvel-recorder-time");
        gtk_accessible_update_property(GTK_ACCESSIBLE(time_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       layout.timeHint.c_str(), -1);
        // The time label shares the band's frame, so it sits over the band.
        place(fixed, time_, layout.recordingFrame);

        record_ = gtk_button_new();
        gtk_widget_add_css_class(record_, "zarvel-recorder-button");
        GtkWidget* faces = gtk_overlay_new();
        // Both faces take the button's frame and overlay each other; showStopFace switches which
        // one is visible.
        recordFace_ = pictureArea(layout.recordFace, layout.buttonFrame);
        stopFace_ = pictureArea(layout.stopFace, layout.buttonFrame);
        gtk_widget_set_visible(stopFace_, FALSE);
        gtk_overlay_set_child(GTK_OVERLAY(faces), recordFace_);
        gtk_overlay_add_overlay(GTK_OVERLAY(faces), stopFace_);
        gtk_button_set_child(GTK_BUTTON(record_), faces);
        // The faces are hidden from the screen reader, so this label is the button's only name.
        gtk_accessible_update_property(GTK_ACCESSIBLE(record_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       layout.buttonLabel.c_str(), -1);
        g_signal_connect(record_, "clicked", G_CALLBACK(onRecord), this);
        place(fixed, record_, layout.buttonFrame);
        // Aligned to the start so the fixed keeps its laid-out width instead of stretching with
        // the window.
        gtk_widget_set_halign(GTK_WIDGET(fixed), GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(fixed));

        // Announcements: said here, and read out by screen readers as a status line.
        status_ = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
        gtk_widget_set_margin_top(status_, 12);
        gtk_box_append(GTK_BOX(box), status_);
        adw_window_set_content(ADW_WINDOW(window_), box);
        gtk_window_present(window_);
    }

    ~GtkRecorderScreenView() override { dismiss(); }

    void showStopFace(bool stop) override
    {
        gtk_widget_set_visible(stopFace_, stop);
        gtk_widget_set_visible(recordFace_, !stop);
    }
    void setRecordingBandHidden(bool hidden) override { gtk_widget_set_visible(recordingBand_, !hidden); }
    void setTimeText(const std::string& text) override { gtk_label_set_text(GTK_LABEL(time_), text.c_str()); }
    void setRecordEnabled(bool enabled) override { gtk_widget_set_sensitive(record_, enabled); }
    void setDoneEnabled(bool enabled) override { gtk_widget_set_sensitive(done_, enabled); }

    void post(AccessibilityNotification notification, const std::string& announcement) override
    {
        // After dismiss() there is no window to announce on or focus in.
        if (!window_)
            return;
        switch (notification) {
        case AccessibilityNotification::ScreenChanged:
            // The screen reader follows the focus onto the new screen.
            gtk_widget_grab_focus(gtk_widget_get_sensitive(record_) ? record_ : done_);
            break;
        case AccessibilityNotification::LayoutChanged:
            // GTK tells the screen reader of every widget shown, hidden or changed itself.
            break;
        case AccessibilityNotification::Announcement:
#if GTK_CHECK_VERSION(4, 14, 0)
            gtk_accessible_announce(GTK_ACCESSIBLE(window_), announcement.c_str(),
                                    GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
#endif
            gtk_label_set_text(GTK_LABEL(status_), announcement.c_str());
            break;
        }
    }

    // The handlers go before the window, so no tap or close request reaches a view being torn
    // down. Nulling window_ makes repeat calls, and the destructor's call, do nothing.
    void dismiss() override
    {
        if (!window_)
            return;
        g_signal_handlers_disconnect_by_data(record_, this);
        g_signal_handlers_disconnect_by_data(done_, this);
        g_signal_handler_disconnect(window_, closeHandler_);
        gtk_window_destroy(window_);
        g_object_unref(std::exchange(window_, nullptr));
    }

    // The widgets behind the view, reached through GtkRecorderScreens' windowOf and the other
    // helpers of that form.
    GtkWindow* window() const
    {
        return window_;
    }
    GtkWidget* recordButton() const
    {
        return record_;
    }
    GtkWidget* doneButton() const
    {
        return done_;
    }
    GtkWidget* timeLabel() const
    {
        return time_;
    }
    GtkWidget* status() const
    {
        return status_;
    }

private:
    // Telling may drop this view: nothing of it is touched afterwards.
    static void onRecord(GtkButton*, gpointer data)
    {
        // The std::function is copied out first, so it stays alive while it runs.
        auto tapped = static_cast<GtkRecorderScreenView*>(data)->callbacks_.recordTapped;
        tapped();
    }
    static void onDone(GtkButton*, gpointer data)
    {
        auto tapped = static_cast<GtkRecorderScreenView*>(data)->callbacks_.doneTapped;
        tapped();
    }
    // Closing the window is Done, while Done can be pressed; mid-recording it cannot.
    static gboolean onCloseRequest(GtkWindow*, gpointer data)
    {
        auto* self = static_cast<GtkRecorderScreenView*>(data);
        // The request is always refused by returning TRUE; the window goes away only when
        // dismiss() destroys it.
        if (gtk_widget_get_sensitive(self->done_))
            onDone(nullptr, data);
        return TRUE;
    }

    RecorderScreenCallbacks callbacks_;
    GtkWindow* window_ = nullptr;
    GtkWidget* done_ = nullptr;
    GtkWidget* record_ = nullptr;
    GtkWidget* recordFace_ = nullptr;
    GtkWidget* stopFace_ = nullptr;
    GtkWidget* recordingBand_ = nullptr;
    GtkWidget* time_ = nullptr;
    GtkWidget* status_ = nullptr;
    gulong closeHandler_ = 0;
};

GtkWindow* GtkRecorderScreens::parentWindow() const
{
    // A parent function given at construction wins; otherwise the application's active window is
    // used, which may be null.
    return parent_ ? parent_() : activeWindow();
}

float GtkRecorderScreens::screenWidth()
{
    GtkWindow* parent = parentWindow();
    int width = parent ? gtk_widget_get_width(GTK_WIDGET(parent)) : 0;
    // kDefaultWidth is used when there is no parent or the parent has no width yet.
    return width > 0 ? float(width) : kDefaultWidth;
}

// Built-in sizes for drawn pictures: the three bands span the width at 220, 100 and 40 high, and
// anything else is a 72×72 button face.
SizeF GtkRecorderScreens::defaultSize(const std::string& name, float width)
{
    if (name == "microphone")
        return {width, 220};
    if (name == "controls_bg")
        return {width, 100};
    if (name == "recording_bg")
        return {width, 40};
    return {72, 72};
}

ScreenPicture GtkRecorderScreens::picture(const std::string& name, const std::filesystem::path& bundleFile)
{
    // A bundle file is used only if gdk-pixbuf reads its header and reports a positive size, which
    // then becomes the picture's size.
    if (!bundleFile.empty()) {
        GdkPixbufFormat* format = nullptr;
        int width = 0;
        int height = 0;
        format = gdk_pixbuf_get_file_info(bundleFile.c_str(), &width, &height);
        if (format && width > 0 && height > 0)
            return {name, bundleFile, {float(width), float(height)}};
    }
    // Otherwise the file is left empty so drawing falls back to drawDefault. For example,
    // recording_bg under a 360-wide parent gets 360×40.
    return {name, {}, defaultSize(name, screenWidth())};
}

std::unique_ptr<RecorderScreenView> GtkRecorderScreens::present(const RecorderScreenLayout& layout,
                                                                RecorderScreenCallbacks callbacks)
{
    return std::make_unique<GtkRecorderScreenView>(parentWindow(), layout, std::move(callbacks));
}

namespace {

GtkRecorderScreenView& viewOf(RecorderScreenView& view)
{
    // Throws std::bad_cast when the view is not a GtkRecorderScreenView.
    return dynamic_cast<GtkRecorderScreenView&>(view);
}

}  // namespace

GtkWindow* GtkRecorderScreens::windowOf(RecorderScreenView& view)
{
    return viewOf(view).window();
}
GtkWidget* GtkRecorderScreens::recordButtonOf(RecorderScreenView& view)
{
    return viewOf(view).recordButton();
}
GtkWidget* GtkRecorderScreens::doneButtonOf(RecorderScreenView& view)
{
    return viewOf(view).doneButton();
}
GtkWidget* GtkRecorderScreens::timeLabelOf(RecorderScreenView& view)
{
    return viewOf(view).timeLabel();
}
GtkWidget* GtkRecorderScreens::statusOf(RecorderScreenView& view)
{
    return viewOf(view).status();
}

ZV_REGISTER_DEVICE_AREA(LinuxDevice, RecorderScreens, GtkRecorderScreens);

}  // namespace zarvel::platform::linux_backend
