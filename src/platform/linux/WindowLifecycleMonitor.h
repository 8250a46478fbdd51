#pragma once

#include <gtk/gtk.h>

#include "platform/ApplicationLifecycle.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// What the desktop says about the app, as application events:
//   focus lost / gained      (GtkWindow "is-active")        → resign / active
//   hidden or minimised / shown again (unmap, GdkToplevel
//   "minimized" state / map)                                → background / foreground
//   system about to sleep / woke up (logind PrepareForSleep) → background / foreground
//   low memory (GMemoryMonitor "low-memory-warning")        → memory warning
// The system services are reached asynchronously: a missing service only means that its
// events never come, and nothing waits for one.
class WindowLifecycleMonitor {
public:
    WindowLifecycleMonitor(GtkWindow* window, ApplicationLifecycle& lifecycle);
    ~WindowLifecycleMonitor();
    WindowLifecycleMonitor(const WindowLifecycleMonitor&) = delete;
    WindowLifecycleMonitor& operator=(const WindowLifecycleMonitor&) = delete;

    // Starts watching the system services (memory, sleep). Kept apart from construction
    // so that the caller can run it after the first page is on its way.
    void watchSystem();

private:
    static void onActiveChanged(GObject*, GParamSpec*, gpointer);
    static void onMap(GtkWidget*, gpointer);
    static void onUnmap(GtkWidget*, gpointer);
    static void onRealize(GtkWidget*, gpointer);
    static void onToplevelState(GObject*, GParamSpec*, gpointer);
    static void onLowMemory(GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer);
    static void onSystemBus(GObject*, GAsyncResult*, gpointer);
    static void onPrepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                                  gpointer);

    void watchSurface();
    void updateVisibility();

    GRef<GtkWindow> window_;
    ApplicationLifecycle& lifecycle_;
    GRef<GdkSurface> surface_;
    GRef<GMemoryMonitor> memoryMonitor_;
    GRef<GDBusConnection> systemBus_;
    guint sleepSubscription_ = 0;
    GRef<GCancellable> cancellable_;
    bool mapped_ = false;
    bool minimized_ = false;
};

}  // namespace zarvel::platform::linux_backend
