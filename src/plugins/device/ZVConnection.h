#pragma once

#include <optional>
#include <string>

#include "bridge/ConnectionTypeProvider.h"
#include "bridge/ZVPlugin.h"

namespace zarvel {

// Keeps the page informed about the network, in the terms of the W3C Network Information
// API: it holds the connection type ("wifi", "2g", "none", "unknown"), sets
// navigator.network.connection.type when the type changes and then fires "online" or
// "offline" on the document. It has no actions; it works from the reachability monitor's
// notifications, and the host reads the type for DeviceInfo on every page load.
class ZVConnection : public ZVPlugin, public ConnectionTypeProvider {
public:
    static constexpr std::chrono::milliseconds kFirstOnlineStatusDelay{1000};

    explicit ZVConnection(const PluginContext& context);
    ~ZVConnection() override;

    std::optional<std::string> connectionType() const override { return connectionType_; }

    // Starts the monitor and schedules the first online announcement.
    void prepare();
    std::string w3cConnectionTypeFor(const platform::ReachabilityMonitor& monitor) const;
    // Handler of the monitor's change notification.
    void updateConnectionType(const platform::Notification& notification);
    // Records a changed type and tells the page; with no monitor, tells the page the held type.
    void updateReachability(const platform::ReachabilityMonitor* monitor);
    void updateOnlineStatus();
    // The application went to the background / is coming back.
    void onPause();
    void onResume();

protected:
    const ActionTable& actions() const override;

private:
    std::string connectionType_ = "none";
    platform::ReachabilityMonitor* internetReach_ = nullptr;
    platform::Timers::Handle firstOnlineStatus_;
    platform::NotificationCenter::Subscription reachabilityObservation_;
    platform::NotificationCenter::Subscription backgroundObservation_;
    platform::NotificationCenter::Subscription foregroundObservation_;
};

}  // namespace zarvel
