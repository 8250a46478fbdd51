#pragma once

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/linux/GRef.h"

namespace zarvel::cli {

// `zarvel dev`: watches a folder and its sub-folders with GIO file monitors and calls back
// once a burst of changes has settled (an editor's save is several events, a build many).
class DevReloader {
public:
    static constexpr std::chrono::milliseconds kSettle{250};

    DevReloader(std::filesystem::path folder, std::function<void()> changed);
    ~DevReloader();
    DevReloader(const DevReloader&) = delete;
    DevReloader& operator=(const DevReloader&) = delete;

private:
    static void onChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data);
    static gboolean onSettled(gpointer data);
    void watch(const std::filesystem::path& folder);

    std::function<void()> changed_;
    std::vector<platform::linux_backend::GRef<GFileMonitor>> monitors_;
    guint settleTimer_ = 0;
};

}  // namespace zarvel::cli
