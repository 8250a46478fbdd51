/*
 * Watches a folder tree with one GIO directory monitor per folder and turns each burst of events
 * into a single call of the callback. The constructor monitors the root and every sub-folder it
 * walks; onChanged adds folders that appear later and restarts one shared timer; onSettled runs
 * the callback.
 */
#include "cli/DevReloader.h"

#include <system_error>

namespace zarvel::cli {

namespace fs = std::filesystem;
using platform::linux_backend::GRef;

DevReloader::DevReloader(fs::path folder, std::function<void()> changed) : changed_(std::move(changed))
{
    watch(folder);
    std::error_code error;
    // A failure to read any entry ends the walk, and the folders watched so far stay watched.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_directory(error))
            watch(it->path());
    }
}

DevReloader::~DevReloader()
{
    // Disconnecting and cancelling before the monitors are released keeps a late event from
    // reaching this destroyed object.
    for (auto& monitor : monitors_) {
        g_signal_handlers_disconnect_by_data(monitor.get(), this);
        g_file_monitor_cancel(monitor.get());
    }
    if (settleTimer_)
        g_source_remove(settleTimer_);
}

void DevReloader::watch(const fs::path& folder)
{
    GRef<GFile> file = GRef<GFile>::adopt(g_file_new_for_path(folder.c_str()));
    GFileMonitor* monitor = g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    if (!monitor)
        return;
    g_signal_connect(monitor, "changed", G_CALLBACK(onChanged), this);
    monitors_.push_back(GRef<GFileMonitor>::adopt(monitor));
}

void DevReloader::onChanged(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event, gpointer data)
{
    auto* self = static_cast<DevReloader*>(data);
    // A new sub-folder is watched too, so files saved into it later count.
    if (event == G_FILE_MONITOR_EVENT_CREATED || event == G_FILE_MONITOR_EVENT_MOVED_IN) {
        std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(file), g_free);
        std::error_code error;
        if (path && fs::is_directory(path.get(), error))
            self->watch(path.get());
    }
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED)
        return;
    // Each event restarts the 250 ms timer, so the callback runs once, 250 ms after the last event
    // of a burst.
    if (self->settleTimer_)
        g_source_remove(self->settleTimer_);
    self->settleTimer_ = g_timeout_add(static_cast<guint>(kSettle.count()), onSettled, self);
}

gboolean DevReloader::onSettled(gpointer data)
{
    auto* self = static_cast<DevReloader*>(data);
    // Cleared before the callback, so the destructor never removes a source that has already
    // ended.
    self->settleTimer_ = 0;
    self->changed_();
    return G_SOURCE_REMOVE;
}

}  // namespace zarvel::cli
