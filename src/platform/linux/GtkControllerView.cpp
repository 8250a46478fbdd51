#include "platform/linux/GtkControllerView.h"

#include "platform/linux/GtkSplashView.h"
#include "platform/linux/WebKitBrowserView.h"

namespace zarvel::platform::linux_backend {

GtkControllerView::GtkControllerView()
    : parent_(GRef<GtkOverlay>::retain(GTK_OVERLAY(g_object_ref_sink(gtk_overlay_new())))),
      view_(GRef<GtkOverlay>::retain(GTK_OVERLAY(gtk_overlay_new())))
{
    // retain() took a second reference on the sunk one: drop it, the GRef keeps one.
    g_object_unref(parent_.get());
    gtk_widget_set_hexpand(widget(), TRUE);
    gtk_widget_set_vexpand(widget(), TRUE);
    gtk_overlay_set_child(parent_.get(), GTK_WIDGET(view_.get()));
}

GtkControllerView::~GtkControllerView()
{
    // The embedding application may keep the outer widget a while longer: it is left empty
    // rather than showing a page nobody serves any more.
    gtk_overlay_set_child(view_.get(), nullptr);
    gtk_overlay_set_child(parent_.get(), nullptr);
}

void GtkControllerView::addWebViewAtBack(std::shared_ptr<BrowserView> webView)
{
    auto* webKitView = dynamic_cast<WebKitBrowserView*>(webView.get());
    if (!webKitView)
        return;
    webView_ = std::move(webView);
    gtk_widget_set_hexpand(webKitView->widget(), TRUE);
    gtk_widget_set_vexpand(webKitView->widget(), TRUE);
    gtk_overlay_set_child(view_.get(), webKitView->widget());
}

std::shared_ptr<SplashView> GtkControllerView::createSplashViewInParent()
{
    return std::make_shared<GtkSplashView>(parent_.get());
}

}  // namespace zarvel::platform::linux_backend
