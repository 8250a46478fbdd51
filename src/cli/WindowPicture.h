#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarvel::cli {

// Writes a PNG of what the window's content shows at this moment, drawn by GTK as it
// would be on screen: the web page and whatever is layered over it (the launch cover).
// The window's own frame is left out. Answers what went wrong, or nothing.
std::optional<std::string> saveWindowPicture(GtkWindow* window, const std::string& path);

// What the layers over the page (the launch cover) showed at one moment, kept for a
// picture drawn later.
class LayersOverPage {
public:
    // Draws every shown child of the window's content except the page, now.
    LayersOverPage(GtkWindow* window, GtkWidget* page);
    ~LayersOverPage();
    LayersOverPage(const LayersOverPage&) = delete;
    LayersOverPage& operator=(const LayersOverPage&) = delete;

    // The page as it is drawn now, under the layers as they were: the PNG at path.
    std::optional<std::string> saveOverPage(GtkWindow* window, GtkWidget* page, const std::string& path) const;

private:
    struct Layer;
    std::vector<Layer> layers_;
};

}  // namespace zarvel::cli
