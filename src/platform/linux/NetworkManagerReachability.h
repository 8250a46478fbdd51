#pragma once

#include <NetworkManager.h>

#include <vector>

#include "platform/Log.h"
#include "platform/Reachability.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// The route to the internet as NetworkManager sees it: its primary connection and its
// connectivity. A modem connection (gsm, cdma) is the cellular status; any other primary
// connection (Wi-Fi, wired, ...) is the Wi-Fi status, since the monitor's three statuses
// have none for wired. Where NetworkManager is not running, GIO's network monitor stands
// in; it cannot tell the kind of network, so a reachable route is the Wi-Fi status.
//
// It connects when made, so that the status is known by the time a page first asks, and
// follows the changes until it is destroyed; the notifier only decides whether they are
// posted.
class NetworkManagerReachability : public ReachabilityMonitor {
public:
    NetworkManagerReachability(NotificationCenter& notifications, Log& log);
    ~NetworkManagerReachability() override;

    NetworkStatus currentReachabilityStatus() const override { return status_; }
    // Whether NetworkManager (or GIO's monitor in its place) has answered yet.
    bool hasAnswered() const { return answered_; }

    // NetworkManager's view in the monitor's terms. `primaryType` is the primary
    // connection's type ("802-11-wireless", "gsm", ...), null without a primary connection.
    static NetworkStatus statusFor(const char* primaryType, NMConnectivityState connectivity, NMState state);
    // GIO's view in the monitor's terms.
    static NetworkStatus statusFor(bool networkAvailable, GNetworkConnectivity connectivity);

private:
    void start();
    void stop();
    static void onClientReady(GObject* source, GAsyncResult* result, gpointer self);
    static void onChange(GObject* object, GParamSpec* property, gpointer self);
    static void onNetworkChanged(GNetworkMonitor* monitor, gboolean available, gpointer self);
    void watchClient(NMClient* client);
    void watchNetworkMonitor();
    // Reads the status again from whichever source serves, and posts a change.
    void refresh();
    NetworkStatus statusFromClient() const;
    NetworkStatus statusFromNetworkMonitor() const;
    void fail(const char* what, const GError* error);

    Log& log_;
    GRef<GCancellable> cancellable_;
    GRef<NMClient> client_;
    std::vector<gulong> clientHandlers_;
    GRef<GNetworkMonitor> networkMonitor_;
    std::vector<gulong> networkMonitorHandlers_;
    NetworkStatus status_ = NetworkStatus::NotReachable;
    bool answered_ = false;
};

}  // namespace zarvel::platform::linux_backend
