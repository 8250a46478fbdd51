#include "cli/WindowPicture.h"

#include <memory>

#include "platform/linux/GRef.h"

namespace zarvel::cli {

namespace {

struct RenderNodeDeleter {
    void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
};
using RenderNodePtr = std::unique_ptr<GskRenderNode, RenderNodeDeleter>;

using platform::linux_backend::GRef;

}  // namespace

std::optional<std::string> saveWindowPicture(GtkWindow* window, const std::string& path)
{
    GtkWidget* content = window ? gtk_window_get_child(window) : nullptr;
    if (!content || !gtk_widget_get_mapped(content))
        return "the window shows nothing yet";
    int width = gtk_widget_get_width(content);
    int height = gtk_widget_get_height(content);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(content));
    if (width <= 0 || height <= 0 || !renderer)
        return "the window has no size yet";

    // Drawn now, not at the next frame: a picture taken on a log line must show the state
    // of that moment, before the commands queued after the line change it.
    auto paintable = GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(content));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
    RenderNodePtr node(gtk_snapshot_free_to_node(snapshot));
    if (!node)
        return "the window drew nothing";
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto texture = GRef<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), &bounds));
    if (!texture)
        return "the window could not be drawn";
    if (!gdk_texture_save_to_png(texture.get(), path.c_str()))
        return "cannot write " + path;
    return std::nullopt;
}

}  // namespace zarvel::cli
