/*
 * Makes PNG pictures of a window's content by drawing widgets into render nodes and rendering
 * those nodes through the window's own renderer. saveWindowPicture draws the content widget as it
 * is now. LayersOverPage is meant to be constructed first: it draws every shown sibling of the
 * page while the cover is up. Later, saveOverPage composes a fresh drawing of the page beneath
 * those kept nodes. Every failure comes back as a message rather than an exception.
 */
#include "cli/WindowPicture.h"

#include <memory>

#include "platform/linux/GRef.h"

namespace zarvel::cli {

namespace {

// Render nodes are reference counted, so the unique_ptr's deleter drops a reference rather than
// freeing the node.
struct RenderNodeDeleter {
    void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
};
using RenderNodePtr = std::unique_ptr<GskRenderNode, RenderNodeDeleter>;

using platform::linux_backend::GRef;

// The widget as it draws itself now, at its own size.
RenderNodePtr drawWidget(GtkWidget* widget)
{
    // A widget paintable follows the widget's current drawing, so the snapshot shows the widget as
    // it is at this call.
    auto paintable = GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), gtk_widget_get_width(widget),
                           gtk_widget_get_height(widget));
    // An empty snapshot yields no node. savePicture reports that case as "drew nothing".
    return RenderNodePtr(gtk_snapshot_free_to_node(snapshot));
}

GtkWidget* shownContent(GtkWindow* window)
{
    // An unmapped child is treated like no child, since it has not been drawn on screen.
    GtkWidget* content = window ? gtk_window_get_child(window) : nullptr;
    return content && gtk_widget_get_mapped(content) ? content : nullptr;
}

std::optional<std::string> savePicture(GtkWidget* content, GskRenderNode* node, const std::string& path)
{
    if (!node)
        return "the window drew nothing";
    // The renderer belongs to the surface the content sits in, so the texture is drawn the way
    // that window would draw it.
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(content));
    if (!renderer)
        return "the window has no renderer";
    // The picture spans the content's own size from its origin, which leaves out the window frame
    // around it.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(content)),
                                                static_cast<float>(gtk_widget_get_height(content)));
    auto texture = GRef<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node, &bounds));
    if (!texture)
        return "the window could not be drawn";
    if (!gdk_texture_save_to_png(texture.get(), path.c_str()))
        return "cannot write " + path;
    return std::nullopt;
}

// A widget with a zero width or height has not been laid out yet.
bool hasSize(GtkWidget* widget)
{
    return gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0;
}

}  // namespace

std::optional<std::string> saveWindowPicture(GtkWindow* window, const std::string& path)
{
    GtkWidget* content = shownContent(window);
    if (!content)
        return "the window shows nothing yet";
    if (!hasSize(content))
        return "the window has no size yet";
    RenderNodePtr node = drawWidget(content);
    return savePicture(content, node.get(), path);
}

struct LayersOverPage::Layer {
    RenderNodePtr node;
    graphene_point_t origin;
};

// Each layer is stored with its offset inside the content, so saveOverPage can place it where it
// was. The page itself, unmapped children, children with no size, and children whose bounds cannot
// be computed are all skipped.
LayersOverPage::LayersOverPage(GtkWindow* window, GtkWidget* page)
{
    GtkWidget* content = shownContent(window);
    if (!content)
        return;
    for (GtkWidget* child = gtk_widget_get_first_child(content); child; child = gtk_widget_get_next_sibling(child)) {
        graphene_rect_t bounds;
        if (child == page || !gtk_widget_get_mapped(child) || !hasSize(child) ||
            !gtk_widget_compute_bounds(child, content, &bounds))
            continue;
        if (RenderNodePtr node = drawWidget(child))
            layers_.push_back({std::move(node), bounds.origin});
    }
}

LayersOverPage::~LayersOverPage() = default;

std::optional<std::string> LayersOverPage::saveOverPage(GtkWindow* window, GtkWidget* page,
                                                        const std::string& path) const
{
    GtkWidget* content = shownContent(window);
    if (!content)
        return "the window shows nothing";
    if (!hasSize(content))
        return "the window has no size";
    GtkSnapshot* snapshot = gtk_snapshot_new();
    graphene_rect_t pageBounds;
    // The page is appended first so the kept layers paint over it. If the page cannot be placed,
    // the picture holds the layers alone.
    if (page && gtk_widget_get_mapped(page) && hasSize(page) && gtk_widget_compute_bounds(page, content, &pageBounds)) {
        if (RenderNodePtr node = drawWidget(page)) {
            gtk_snapshot_save(snapshot);
            // Save and restore keep each translation to its own node, so offsets do not add up
            // across nodes.
            gtk_snapshot_translate(snapshot, &pageBounds.origin);
            gtk_snapshot_append_node(snapshot, node.get());
            gtk_snapshot_restore(snapshot);
        }
    }
    for (const auto& layer : layers_) {
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &layer.origin);
        gtk_snapshot_append_node(snapshot, layer.node.get());
        gtk_snapshot_restore(snapshot);
    }
    RenderNodePtr node(gtk_snapshot_free_to_node(snapshot));
    return savePicture(content, node.get(), path);
}

}  // namespace zarvel::cli
