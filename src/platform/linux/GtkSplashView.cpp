/*
 * Puts the launch cover on the window's overlay: a picture loaded from a file and turned in
 * quarter turns, and a spinner coloured white or gray through CSS classes that are installed once
 * per process. Each show call makes a new widget and keeps a reference to it in picture_ or
 * spinner_. setHidden toggles whichever of the two exist, and the destructor takes out of the
 * overlay only those still parented there.
 */
#include "platform/linux/GtkSplashView.h"

#include <cmath>

namespace zarvel::platform::linux_backend {

namespace {

// Positive angles turn clockwise, as on screen coordinates with y growing downwards.
GdkPixbufRotation quarterTurns(double rotation)
{
    // Rounds to the nearest quarter turn. For example, -π/2 gives -1, which becomes 3
    // (counterclockwise); π gives 2; 5π/2 gives 5 % 4 = 1.
    int quarters = static_cast<int>(std::lround(rotation / (M_PI / 2))) % 4;
    // C++ % keeps the sign of the dividend, so negative turns are folded back into 0..3.
    if (quarters < 0)
        quarters += 4;
    switch (quarters) {
    case 1:
        return GDK_PIXBUF_ROTATE_CLOCKWISE;
    case 2:
        return GDK_PIXBUF_ROTATE_UPSIDEDOWN;
    case 3:
        return GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE;
    default:
        return GDK_PIXBUF_ROTATE_NONE;
    }
}

void installSpinnerStyles()
{
    static bool installed = false;
    // Without a display nothing is installed and the flag stays false, so a later call tries
    // again.
    if (installed || !gdk_display_get_default())
        return;
    installed = true;
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider,
                                    ".zv-splash-white { color: white; } .zv-splash-gray { color: #808080; }", -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display holds its own reference to the provider, so the local reference is dropped.
    g_object_unref(provider);
}

}  // namespace

GtkSplashView::GtkSplashView(GtkOverlay* overlay) : overlay_(GRef<GtkOverlay>::retain(overlay)) {}

GtkSplashView::~GtkSplashView()
{
    // A spinner made with added false was never put on the overlay and is skipped here.
    for (auto* widget : {picture_.get(), spinner_.get()}) {
        if (widget && gtk_widget_get_parent(widget) == GTK_WIDGET(overlay_.get()))
            gtk_overlay_remove_overlay(overlay_.get(), widget);
    }
}

void GtkSplashView::showPicture(const std::optional<std::string>& path, double rotation)
{
    // The picture widget is added even when no path is given or the file fails to load; it then
    // shows nothing.
    auto* picture = gtk_picture_new();
    if (path) {
        GError* error = nullptr;
        if (auto* pixbuf = gdk_pixbuf_new_from_file(path->c_str(), &error)) {
            auto* turned = gdk_pixbuf_rotate_simple(pixbuf, quarterTurns(rotation));
            g_object_unref(pixbuf);
            if (turned) {
                auto* texture = gdk_texture_new_for_pixbuf(turned);
                gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(texture));
                g_object_unref(texture);
                g_object_unref(turned);
            }
        } else {
            // A file that cannot be loaded is dropped quietly and leaves an empty picture.
            g_clear_error(&error);
        }
    }
    // With shrinking off, the picture keeps its own pixel size instead of fitting the window.
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), FALSE);
    gtk_widget_set_halign(picture, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(picture, GTK_ALIGN_CENTER);
    picture_ = GRef<GtkWidget>::retain(picture);
    gtk_overlay_add_overlay(overlay_.get(), picture);
}

void GtkSplashView::showSpinner(int style, bool added)
{
    installSpinnerStyles();
    auto* spinner = gtk_spinner_new();
    // kWhiteLarge gets 37 px; every other style gets 20 px.
    int size = style == kWhiteLarge ? 37 : 20;
    gtk_widget_set_size_request(spinner, size, size);
    // Every style other than kGray is drawn white.
    gtk_widget_add_css_class(spinner, style == kGray ? "zv-splash-gray" : "zv-splash-white");
    gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
    gtk_spinner_start(GTK_SPINNER(spinner));
    spinner_ = GRef<GtkWidget>::retain(spinner);
    // When added is false, the spinner is made and kept but never shown on the overlay.
    if (added)
        gtk_overlay_add_overlay(overlay_.get(), spinner);
}

void GtkSplashView::setHidden(bool hidden)
{
    for (auto* widget : {picture_.get(), spinner_.get()}) {
        if (widget)
            gtk_widget_set_visible(widget, !hidden);
    }
}

}  // namespace zarvel::platform::linux_backend
