/*
 * Turns a GTK window's signals and system events into ApplicationLifecycle calls. Focus follows
 * the window's is-active property. Visibility is mapped and not minimized, and updateVisibility
 * reports it after each map, unmap or toplevel state change. The surface's state is watched from
 * realization on, and memory warnings and logind's PrepareForSleep arrive only after watchSystem,
 * whose system-bus lookup is asynchronous and cancelled by the destructor. Every handler is
 * connected with this as its data, which is how the destructor finds and disconnects them all.
 */
#include "platform/linux/WindowLifecycleMonitor.h"

namespace zarvel::platform::linux_backend {

WindowLifecycleMonitor::WindowLifecycleMonitor(GtkWindow* window, ApplicationLifecycle& lifecycle)
    : window_(GRef<GtkWindow>::retain(window)),
      lifecycle_(lifecycle),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
    g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(window, "map", G_CALLBACK(onMap), this);
    g_signal_connect(window, "unmap", G_CALLBACK(onUnmap), this);
    g_signal_connect(window, "realize", G_CALLBACK(onRealize), this);
    // A window realized before the monitor existed emits no further realize, so its surface is
    // watched now.
    if (gtk_widget_get_realized(GTK_WIDGET(window)))
        watchSurface();
    // The current mapped state is seeded silently; no visibility is reported until the first
    // event.
    mapped_ = gtk_widget_get_mapped(GTK_WIDGET(window));
    if (gtk_window_is_active(window))
        lifecycle_.focusChanged(true);
}

WindowLifecycleMonitor::~WindowLifecycleMonitor()
{
    // Disconnect handlers to avoid callbacks into a monitor that is gone.
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (surface_)
        g_signal_handlers_disconnect_by_data(surface_.get(), this);
    if (memoryMonitor_)
        g_signal_handlers_disconnect_by_data(memoryMonitor_.get(), this);
    // A subscription id of zero means none was made, so only a completed subscription is undone.
    if (systemBus_ && sleepSubscription_)
        g_dbus_connection_signal_unsubscribe(systemBus_.get(), sleepSubscription_);
}

void WindowLifecycleMonitor::watchSystem()
{
    if (!memoryMonitor_) {
        memoryMonitor_ = GRef<GMemoryMonitor>::adopt(g_memory_monitor_dup_default());
        if (memoryMonitor_)
            g_signal_connect(memoryMonitor_.get(), "low-memory-warning", G_CALLBACK(onLowMemory), this);
    }
    // A lookup already in flight is not repeated once the bus is stored; until then a second call
    // starts another.
    if (!systemBus_)
        g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onSystemBus, this);
}

void WindowLifecycleMonitor::onActiveChanged(GObject* window, GParamSpec*, gpointer data)
{
    static_cast<WindowLifecycleMonitor*>(data)->lifecycle_.focusChanged(gtk_window_is_active(GTK_WINDOW(window)));
}

void WindowLifecycleMonitor::onMap(GtkWidget*, gpointer data)
{
    auto* self = static_cast<WindowLifecycleMonitor*>(data);
    self->mapped_ = true;
    self->updateVisibility();
}

void WindowLifecycleMonitor::onUnmap(GtkWidget*, gpointer data)
{
    auto* self = static_cast<WindowLifecycleMonitor*>(data);
    self->mapped_ = false;
    self->updateVisibility();
}

void WindowLifecycleMonitor::onRealize(GtkWidget*, gpointer data)
{
    static_cast<WindowLifecycleMonitor*>(data)->watchSurface();
}

void WindowLifecycleMonitor::watchSurface()
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    // Skipping the surface already watched avoids a second connection, and only a toplevel has the
    // state read in onToplevelState.
    if (!surface || surface == surface_.get() || !GDK_IS_TOPLEVEL(surface))
        return;
    // On a new surface the old one's handler is dropped first, so only one surface reports state.
    if (surface_)
        g_signal_handlers_disconnect_by_data(surface_.get(), this);
    surface_ = GRef<GdkSurface>::retain(surface);
    g_signal_connect(surface, "notify::state", G_CALLBACK(onToplevelState), this);
}

void WindowLifecycleMonitor::onToplevelState(GObject* surface, GParamSpec*, gpointer data)
{
    auto* self = static_cast<WindowLifecycleMonitor*>(data);
    GdkToplevelState state = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
    // For example, a minimized window that stays mapped sets this true, and updateVisibility then
    // reports false.
    self->minimized_ = (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    self->updateVisibility();
}

void WindowLifecycleMonitor::updateVisibility()
{
    // The computed value is sent on every event, not only when it changes.
    lifecycle_.visibilityChanged(mapped_ && !minimized_);
}

void WindowLifecycleMonitor::onLowMemory(GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data)
{
    static_cast<WindowLifecycleMonitor*>(data)->lifecycle_.delegate().applicationDidReceiveMemoryWarning();
}

void WindowLifecycleMonitor::onSystemBus(GObject*, GAsyncResult* result, gpointer data)
{
    GError* rawError = nullptr;
    GRef<GDBusConnection> bus = GRef<GDBusConnection>::adopt(g_bus_get_finish(result, &rawError));
    GErrorPtr error(rawError);
    // Cancelled means the monitor is gone; any other failure means there is no system bus
    // (and so no sleep events) on this machine.
    if (!bus)
        return;
    auto* self = static_cast<WindowLifecycleMonitor*>(data);
    // Storing the bus stops watchSystem from asking again and lets the destructor unsubscribe.
    self->systemBus_ = bus;
    self->sleepSubscription_ = g_dbus_connection_signal_subscribe(
        bus.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPrepareForSleep, self, nullptr);
}

void WindowLifecycleMonitor::onPrepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                                               GVariant* parameters, gpointer data)
{
    // Parameters of any other shape are ignored before extraction; logind sends true before
    // sleeping and false after resuming.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    static_cast<WindowLifecycleMonitor*>(data)->lifecycle_.sleepChanged(sleeping);
}

}  // namespace zarvel::platform::linux_backend
