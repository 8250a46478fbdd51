/*
 * Turns a widget's centre into root-window coordinates and moves the X server's real pointer there
 * through XTest, then presses and releases button 1. The point goes from widget to native widget
 * (gtk_widget_compute_point), to the native's surface (adding the surface transform), then to the
 * root window (XTranslateCoordinates). A failed ASSERT returns before any event is sent.
 */
#include "integration/camera/PointerClick.h"

#include <gtest/gtest.h>

// X11 last: its macros (None, Bool, Status, True...) must not reach other headers.
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace zarvel::test_support {

void click(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = gtk_native_get_surface(native);
    ASSERT_TRUE(GDK_IS_X11_SURFACE(surface)) << "the test display is X11";
    // For a 100×40 widget the centre is (50, 20) in the widget's own coordinates.
    graphene_point_t centre =
        GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0f, gtk_widget_get_height(widget) / 2.0f);
    graphene_point_t inWindow;
    ASSERT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(native), &centre, &inWindow));
    double offsetX = 0, offsetY = 0;
    // The offset between the native widget's origin and its surface; without it the click lands
    // off by that margin.
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display),
                          int(inWindow.x + offsetX), int(inWindow.y + offsetY), &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    // The release is sent 20 ms after the press, so GTK receives two separate events.
    XTestFakeButtonEvent(display, 1, False, 20);
    // Sends the queued requests now; Xlib would otherwise hold them until a later call.
    XFlush(display);
}

}  // namespace zarvel::test_support
