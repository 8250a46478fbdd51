#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

namespace zarvel::cli {

// A picture of the window as it is at the moment this is called: the layers over the page
// (the launch cover) are drawn at once, before anything later can change them; the page is
// drawn once WebKit has painted its next frame, so changes the page made just before (text
// set, then a line logged) are in it. `done` gets what went wrong, or nothing, on the main
// loop; it is not called when the window goes away first.
void takeNextFramePicture(GtkWindow* window, WebKitWebView* page, std::string path,
                          std::function<void(const std::optional<std::string>& problem)> done);

}  // namespace zarvel::cli
