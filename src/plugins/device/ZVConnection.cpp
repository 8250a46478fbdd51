#include "plugins/device/ZVConnection.h"

#include "bridge/Format.h"
#include "bridge/PluginFactory.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVConnection);

using platform::NetworkStatus;

ZVConnection::ZVConnection(const PluginContext& context) : ZVPlugin(context)
{
    prepare();
    auto& center = device().notifications();
    backgroundObservation_ =
        center.observe(platform::notification::kDidEnterBackground, [this](const auto&) { onPause(); });
    foregroundObservation_ =
        center.observe(platform::notification::kWillEnterForeground, [this](const auto&) { onResume(); });
}

// The monitor belongs to the device and outlives the plugin: it stops notifying with the
// plugin that started it. The pending announcement is cancelled with its handle.
ZVConnection::~ZVConnection()
{
    if (internetReach_)
        internetReach_->stopNotifier();
}

const ZVPlugin::ActionTable& ZVConnection::actions() const
{
    static const ActionTable table;
    return table;
}

void ZVConnection::prepare()
{
    reachabilityObservation_ = device().notifications().observe(
        platform::kReachabilityChanged,
        [this](const platform::Notification& notification) { updateConnectionType(notification); });
    internetReach_ = &device().reachability();
    internetReach_->startNotifier();
    // No script here: the page learns the first type from the host's DeviceInfo.
    connectionType_ = w3cConnectionTypeFor(*internetReach_);
    firstOnlineStatus_ = device().timers().runAfter(kFirstOnlineStatusDelay, [this] { updateOnlineStatus(); });
}

std::string ZVConnection::w3cConnectionTypeFor(const platform::ReachabilityMonitor& monitor) const
{
    switch (monitor.currentReachabilityStatus()) {
    case NetworkStatus::NotReachable:
        return "none";
    case NetworkStatus::ReachableViaCellular:
        // The monitor cannot tell cellular generations apart.
        return "2g";
    case NetworkStatus::ReachableViaWiFi:
        return "wifi";
    }
    return "unknown";
}

void ZVConnection::updateConnectionType(const platform::Notification& notification)
{
    if (auto monitor = std::any_cast<platform::ReachabilityMonitor*>(&notification.object); monitor && *monitor)
        updateReachability(*monitor);
}

void ZVConnection::updateReachability(const platform::ReachabilityMonitor* monitor)
{
    if (monitor) {
        std::string type = w3cConnectionTypeFor(*monitor);
        if (type == connectionType_)
            return;
        connectionType_ = std::move(type);
    }
    writeJavascript(formatText("navigator.network.connection.type = '%@';", {connectionType_}));
    updateOnlineStatus();
}

void ZVConnection::updateOnlineStatus()
{
    // The monitor's status now, not the held type.
    auto status = internetReach_->currentReachabilityStatus();
    bool online = status == NetworkStatus::ReachableViaCellular || status == NetworkStatus::ReachableViaWiFi;
    writeJavascript(online ? "Zarvel.fireDocumentEvent('online');" : "Zarvel.fireDocumentEvent('offline');");
}

void ZVConnection::onPause()
{
    internetReach_->stopNotifier();
}

void ZVConnection::onResume()
{
    internetReach_->startNotifier();
    // Only a change made while in the background reaches the page.
    updateReachability(internetReach_);
}

}  // namespace zarvel
