#include "cli/NextFramePicture.h"

#include <memory>

#include "cli/WindowPicture.h"
#include "platform/linux/GRef.h"

namespace zarvel::cli {

namespace {

using platform::linux_backend::GRef;

// The page has painted once two animation frames have begun after its last change; the
// second tick of the window's frame clock then shows that paint in the widget.
constexpr const char* kPagePainted =
    "await new Promise(function (done) { requestAnimationFrame(function () { requestAnimationFrame(done); }); });";
constexpr int kFramesToShow = 2;
// A page that is stuck (or gone) still gets its picture, as it is.
constexpr guint kGiveUpMs = 3000;

struct Pending {
    GRef<GtkWindow> window;
    GRef<WebKitWebView> page;
    std::string path;
    std::function<void(const std::optional<std::string>&)> done;
    LayersOverPage layers;
    int frames = 0;
    guint timeout = 0;
    guint tick = 0;
    bool finished = false;

    Pending(GtkWindow* w, WebKitWebView* p, std::string file, std::function<void(const std::optional<std::string>&)> d)
        : window(GRef<GtkWindow>::retain(w)), page(GRef<WebKitWebView>::retain(p)), path(std::move(file)),
          done(std::move(d)), layers(w, GTK_WIDGET(p))
    {
    }
};

// Owned by whichever of the script's answer, the frame ticks and the time-out is still to
// come; the last one frees it.
struct Owner {
    std::shared_ptr<Pending> pending;
};

void finish(const std::shared_ptr<Pending>& pending)
{
    if (pending->finished)
        return;
    pending->finished = true;
    if (pending->timeout)
        g_source_remove(std::exchange(pending->timeout, 0));
    if (pending->tick)
        gtk_widget_remove_tick_callback(GTK_WIDGET(pending->page.get()), std::exchange(pending->tick, 0));
    if (!gtk_widget_get_mapped(GTK_WIDGET(pending->window.get())))
        return;
    pending->done(pending->layers.saveOverPage(pending->window.get(), GTK_WIDGET(pending->page.get()), pending->path));
}

gboolean onFrame(GtkWidget*, GdkFrameClock*, gpointer data)
{
    auto pending = static_cast<Owner*>(data)->pending;
    if (++pending->frames < kFramesToShow)
        return G_SOURCE_CONTINUE;
    pending->tick = 0;
    finish(pending);
    return G_SOURCE_REMOVE;
}

void onPagePainted(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Owner> owner(static_cast<Owner*>(data));
    GError* error = nullptr;
    GRef<JSCValue> ignored =
        GRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
    g_clear_error(&error);
    auto& pending = owner->pending;
    if (pending->finished)
        return;
    gtk_widget_queue_draw(GTK_WIDGET(pending->page.get()));
    pending->tick = gtk_widget_add_tick_callback(GTK_WIDGET(pending->page.get()), onFrame, new Owner{pending},
                                                 [](gpointer data) { delete static_cast<Owner*>(data); });
}

gboolean onGiveUp(gpointer data)
{
    auto pending = static_cast<Owner*>(data)->pending;
    pending->timeout = 0;
    finish(pending);
    return G_SOURCE_REMOVE;
}

}  // namespace

void takeNextFramePicture(GtkWindow* window, WebKitWebView* page, std::string path,
                          std::function<void(const std::optional<std::string>& problem)> done)
{
    auto pending = std::make_shared<Pending>(window, page, std::move(path), std::move(done));
    pending->timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, kGiveUpMs, onGiveUp, new Owner{pending},
                                          [](gpointer data) { delete static_cast<Owner*>(data); });
    webkit_web_view_call_async_javascript_function(page, kPagePainted, -1, nullptr, "zarvel-picture", nullptr, nullptr,
                                                   onPagePainted, new Owner{pending});
}

}  // namespace zarvel::cli
