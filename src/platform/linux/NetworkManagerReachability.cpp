/*
 * Keeps status_ as the reachability that NetworkManager reports, falling back to GIO's network
 * monitor when NetworkManager is not running or its client cannot be made. The client is made
 * asynchronously at construction. The client's notifications, and the monitor's signals once the
 * fallback is first needed, all call refresh, which reads the current source and posts
 * statusChanged only on a change. stop cancels a pending creation and disconnects every handler
 * before dropping the objects.
 */
#include "platform/linux/NetworkManagerReachability.h"

#include <cstring>
#include <string>

namespace zarvel::platform::linux_backend {

NetworkManagerReachability::NetworkManagerReachability(NotificationCenter& notifications, Log& log)
    : ReachabilityMonitor(notifications), log_(log)
{
    start();
}

NetworkManagerReachability::~NetworkManagerReachability()
{
    stop();
}

// Examples: "802-3-ethernet" with full connectivity gives the Wi-Fi status, "gsm" with limited
// connectivity gives cellular, and a portal or no connectivity gives not reachable.
NetworkStatus NetworkManagerReachability::statusFor(const char* primaryType, NMConnectivityState connectivity,
                                                    NMState state)
{
    if (!primaryType)
        return NetworkStatus::NotReachable;
    bool reachable = false;
    switch (connectivity) {
    case NM_CONNECTIVITY_FULL:
    // A route out exists, only the check server was not reached.
    case NM_CONNECTIVITY_LIMITED:
        reachable = true;
        break;
    // Where connectivity checking is off, the route alone decides.
    case NM_CONNECTIVITY_UNKNOWN:
        // Unknown connectivity with a globally connected state counts as reachable; a state that
        // is only locally connected does not.
        reachable = state >= NM_STATE_CONNECTED_SITE;
        break;
    // No route, or one that needs the user to log in to a portal first.
    default:
        reachable = false;
        break;
    }
    if (!reachable)
        return NetworkStatus::NotReachable;
    if (std::strcmp(primaryType, NM_SETTING_GSM_SETTING_NAME) == 0 ||
        std::strcmp(primaryType, NM_SETTING_CDMA_SETTING_NAME) == 0)
        return NetworkStatus::ReachableViaCellular;
    return NetworkStatus::ReachableViaWiFi;
}

NetworkStatus NetworkManagerReachability::statusFor(bool networkAvailable, GNetworkConnectivity connectivity)
{
    if (!networkAvailable)
        return NetworkStatus::NotReachable;
    // GIO reports no link type, so a reachable route is Wi-Fi; local-only or portal connectivity
    // gives not reachable.
    if (connectivity == G_NETWORK_CONNECTIVITY_FULL || connectivity == G_NETWORK_CONNECTIVITY_LIMITED)
        return NetworkStatus::ReachableViaWiFi;
    return NetworkStatus::NotReachable;
}

void NetworkManagerReachability::start()
{
    // A fresh cancellable for each start, so cancelling it affects only this creation.
    cancellable_ = GRef<GCancellable>::adopt(g_cancellable_new());
    nm_client_new_async(cancellable_.get(), &NetworkManagerReachability::onClientReady, this);
}

void NetworkManagerReachability::stop()
{
    // Cancelled before the reset, so a pending onClientReady sees the cancelled error and returns
    // without using this.
    if (cancellable_)
        g_cancellable_cancel(cancellable_.get());
    cancellable_.reset();
    // Handlers are disconnected by their saved ids before the objects are released. With no client
    // the list is empty and the loop does nothing.
    for (gulong handler : clientHandlers_)
        g_signal_handler_disconnect(client_.get(), handler);
    clientHandlers_.clear();
    client_.reset();
    for (gulong handler : networkMonitorHandlers_)
        g_signal_handler_disconnect(networkMonitor_.get(), handler);
    networkMonitorHandlers_.clear();
    networkMonitor_.reset();
}

void NetworkManagerReachability::onClientReady(GObject*, GAsyncResult* result, gpointer data)
{
    GError* rawError = nullptr;
    NMClient* client = nm_client_new_finish(result, &rawError);
    GErrorPtr error(rawError);
    // A cancelled session's object may be gone: touch nothing.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<NetworkManagerReachability*>(data);
    if (!client) {
        // client_ is still null here, so the refresh in fail turns to GIO's monitor.
        self->fail("cannot reach NetworkManager", error.get());
        return;
    }
    self->watchClient(client);
}

void NetworkManagerReachability::watchClient(NMClient* client)
{
    client_ = GRef<NMClient>::adopt(client);
    // Watching nm-running lets refresh switch to GIO when NetworkManager leaves the bus, and back
    // when it returns.
    for (const char* signal : {"notify::" NM_CLIENT_PRIMARY_CONNECTION, "notify::" NM_CLIENT_CONNECTIVITY,
                               "notify::" NM_CLIENT_STATE, "notify::" NM_CLIENT_NM_RUNNING}) {
        clientHandlers_.push_back(
            g_signal_connect(client, signal, G_CALLBACK(&NetworkManagerReachability::onChange), this));
    }
    // Reads the status right away instead of waiting for the first change.
    refresh();
}

void NetworkManagerReachability::watchNetworkMonitor()
{
    // Connected only once. Its handlers stay connected after NetworkManager comes back, and their
    // refreshes then read the client.
    if (networkMonitor_)
        return;
    networkMonitor_ = GRef<GNetworkMonitor>::retain(g_network_monitor_get_default());
    if (!networkMonitor_)
        return;
    GNetworkMonitor* monitor = networkMonitor_.get();
    networkMonitorHandlers_.push_back(g_signal_connect(
        monitor, "network-changed", G_CALLBACK(&NetworkManagerReachability::onNetworkChanged), this));
    for (const char* signal : {"notify::connectivity", "notify::network-available"}) {
        networkMonitorHandlers_.push_back(
            g_signal_connect(monitor, signal, G_CALLBACK(&NetworkManagerReachability::onChange), this));
    }
}

void NetworkManagerReachability::onChange(GObject*, GParamSpec*, gpointer data)
{
    static_cast<NetworkManagerReachability*>(data)->refresh();
}

void NetworkManagerReachability::onNetworkChanged(GNetworkMonitor*, gboolean, gpointer data)
{
    static_cast<NetworkManagerReachability*>(data)->refresh();
}

void NetworkManagerReachability::refresh()
{
    NetworkStatus status;
    if (client_ && nm_client_get_nm_running(client_.get())) {
        status = statusFromClient();
    } else {
        // NetworkManager is not on the bus (now): GIO's monitor stands in until it is.
        watchNetworkMonitor();
        status = statusFromNetworkMonitor();
    }
    // Set even when nothing changed, so a first answer of not reachable matches the initial
    // status_ and posts nothing.
    answered_ = true;
    if (status == status_)
        return;
    status_ = status;
    statusChanged();
}

NetworkStatus NetworkManagerReachability::statusFromClient() const
{
    NMClient* client = client_.get();
    NMActiveConnection* primary = nm_client_get_primary_connection(client);
    // With no primary connection the type is null, which statusFor turns into not reachable.
    const char* type = primary ? nm_active_connection_get_connection_type(primary) : nullptr;
    return statusFor(type, nm_client_get_connectivity(client), nm_client_get_state(client));
}

NetworkStatus NetworkManagerReachability::statusFromNetworkMonitor() const
{
    if (!networkMonitor_)
        return NetworkStatus::NotReachable;
    GNetworkMonitor* monitor = networkMonitor_.get();
    return statusFor(g_network_monitor_get_network_available(monitor), g_network_monitor_get_connectivity(monitor));
}

void NetworkManagerReachability::fail(const char* what, const GError* error)
{
    // For example "Network: cannot reach NetworkManager: <message>; using GIO's network monitor";
    // a null error drops the part after the colon.
    log_.write(std::string("Network: ") + what + (error ? std::string(": ") + error->message : std::string()) +
               "; using GIO's network monitor");
    refresh();
}

}  // namespace zarvel::platform::linux_backend
