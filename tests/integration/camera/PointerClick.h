#pragma once

#include <gtk/gtk.h>

namespace zarvel::test_support {

// Clicks the middle of the widget with the X server's own pointer, as a user would: GTK
// hears a real press and release. The widget shows on an X11 display.
void click(GtkWidget* widget);

}  // namespace zarvel::test_support
