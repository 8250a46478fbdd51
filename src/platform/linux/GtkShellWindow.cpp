/*
 * Builds the application window around a GtkOverlay that holds the web view's widget at the
 * bottom, with splash layers placed above it. The window's own "destroy" signal sets destroyed_,
 * so that the destructor destroys the window only when GTK has not already done so, for example
 * after the user closed it.
 */
#include "platform/linux/GtkShellWindow.h"

#include "platform/linux/GtkSplashView.h"
#include "platform/linux/WebKitBrowserView.h"

namespace zarvel::platform::linux_backend {

GtkShellWindow::GtkShellWindow(GtkApplication* application, const std::string& title, bool tabletSize)
    : window_(GRef<GtkWindow>::retain(GTK_WINDOW(gtk_application_window_new(application)))),
      overlay_(GRef<GtkOverlay>::retain(GTK_OVERLAY(gtk_overlay_new())))
{
    gtk_window_set_child(window_.get(), GTK_WIDGET(overlay_.get()));
    gtk_window_set_title(window_.get(), title.c_str());
    gtk_window_set_default_size(window_.get(), tabletSize ? kTabletWidth : kDefaultWidth,
                                tabletSize ? kTabletHeight : kDefaultHeight);
    // onDestroy records that GTK destroyed the window, so the destructor does not destroy it a
    // second time.
    g_signal_connect(window_.get(), "destroy", G_CALLBACK(onDestroy), this);
}

GtkShellWindow::~GtkShellWindow()
{
    // The handler is disconnected first, so no destroy signal writes destroyed_ on an object that
    // is being torn down.
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!destroyed_)
        gtk_window_destroy(window_.get());
}

void GtkShellWindow::onDestroy(GtkWidget*, gpointer data)
{
    static_cast<GtkShellWindow*>(data)->destroyed_ = true;
}

void GtkShellWindow::setContent(std::shared_ptr<BrowserView> webView)
{
    content_ = std::move(webView);
    auto* webKitView = dynamic_cast<WebKitBrowserView*>(content_.get());
    // Only a WebKitBrowserView has a GTK widget to show. Any other view, or null, leaves the
    // overlay without a child, while content_ still keeps the view alive.
    gtk_overlay_set_child(overlay_.get(), webKitView ? webKitView->widget() : nullptr);
}

std::shared_ptr<SplashView> GtkShellWindow::createSplashView()
{
    return std::make_shared<GtkSplashView>(overlay_.get());
}

void GtkShellWindow::makeKeyAndVisible()
{
    gtk_window_present(window_.get());
}

}  // namespace zarvel::platform::linux_backend
