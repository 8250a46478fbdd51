#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace zarvel::cli {

// Writes a PNG of what the window's content shows at this moment, drawn by GTK as it
// would be on screen: the web page and whatever is layered over it (the launch cover).
// The window's own frame is left out. Answers what went wrong, or nothing.
std::optional<std::string> saveWindowPicture(GtkWindow* window, const std::string& path);

}  // namespace zarvel::cli
