/*
 * Tests the reachability monitor's NetworkManager backend at two levels. First, the static
 * statusFor overloads are checked directly against tables of NetworkManager and GIO inputs. Then a
 * python3-dbusmock NetworkManager on the private bus is driven from Wi-Fi with a modem up, to the
 * modem alone, to nothing. The tests watch the monitor's status, the notifications it posts and
 * the JavaScript the ZVConnection plugin evaluates. Each integration test must build the mock
 * before waiting on hasAnswered, and observers must be registered before startNotifier.
 */
#include "integration/device/DeviceTestSupport.h"
#include "plugins/device/ZVConnection.h"

namespace zarvel {
namespace {

using platform::NetworkStatus;
using platform::linux_backend::NetworkManagerReachability;
using test_support::MockService;
using test_support::runUntil;

// The mock's main object, and the object whose PrimaryConnection property setPrimary rewrites.
constexpr const char* kManager = "/org/freedesktop/NetworkManager";
constexpr const char* kWifiDevice = "/org/freedesktop/NetworkManager/Devices/wlan0";

TEST(NetworkManagerStatusTest, PrimaryConnectionAndConnectivityGiveTheStatus)
{
    // One row per input: the primary connection's type (nullptr for none), the connectivity, the
    // global state and the status statusFor must give.
    struct Case {
        const char* primaryType;
        NMConnectivityState connectivity;
        NMState state;
        NetworkStatus expected;
    };
    // The rows show that the primary type decides the kind of status. Full connectivity without a
    // primary gives NotReachable, and limited connectivity on a cdma primary still gives
    // ReachableViaCellular.
    const std::vector<Case> cases = {
        {"802-11-wireless", NM_CONNECTIVITY_FULL, NM_STATE_CONNECTED_GLOBAL, NetworkStatus::ReachableViaWiFi},
        // The three-status monitor has no wired status.
        {"802-3-ethernet", NM_CONNECTIVITY_FULL, NM_STATE_CONNECTED_GLOBAL, NetworkStatus::ReachableViaWiFi},
        {"gsm", NM_CONNECTIVITY_FULL, NM_STATE_CONNECTED_GLOBAL, NetworkStatus::ReachableViaCellular},
        {"cdma", NM_CONNECTIVITY_LIMITED, NM_STATE_CONNECTED_SITE, NetworkStatus::ReachableViaCellular},
        {nullptr, NM_CONNECTIVITY_FULL, NM_STATE_CONNECTED_GLOBAL, NetworkStatus::NotReachable},
        {"802-11-wireless", NM_CONNECTIVITY_NONE, NM_STATE_CONNECTED_LOCAL, NetworkStatus::NotReachable},
        // A captive portal needs the user before anything gets through.
        {"802-11-wireless", NM_CONNECTIVITY_PORTAL, NM_STATE_CONNECTED_SITE, NetworkStatus::NotReachable},
        // Connectivity checking switched off: the route decides.
        {"802-11-wireless", NM_CONNECTIVITY_UNKNOWN, NM_STATE_CONNECTED_GLOBAL, NetworkStatus::ReachableViaWiFi},
        {"802-11-wireless", NM_CONNECTIVITY_UNKNOWN, NM_STATE_CONNECTED_LOCAL, NetworkStatus::NotReachable},
    };
    for (const auto& c : cases) {
        // The streamed text names the failing row, since the loop alone would not.
        EXPECT_EQ(NetworkManagerReachability::statusFor(c.primaryType, c.connectivity, c.state), c.expected)
            << (c.primaryType ? c.primaryType : "(none)") << " " << c.connectivity << " " << c.state;
    }
}

// The GIO overload gets only "network available" and connectivity, so every reachable case comes
// out as ReachableViaWiFi; local connectivity or no network gives NotReachable.
TEST(NetworkManagerStatusTest, GioMonitorCannotTellTheKindOfNetwork)
{
    EXPECT_EQ(NetworkManagerReachability::statusFor(true, G_NETWORK_CONNECTIVITY_FULL), NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(NetworkManagerReachability::statusFor(true, G_NETWORK_CONNECTIVITY_LOCAL), NetworkStatus::NotReachable);
    EXPECT_EQ(NetworkManagerReachability::statusFor(false, G_NETWORK_CONNECTIVITY_FULL), NetworkStatus::NotReachable);
}

class NetworkManagerTest : public test_support::LinuxPluginTest {
protected:
    void SetUp() override
    {
        // Skipping in SetUp skips the body too, so the fixture's helpers never run without
        // dbusmock.
        if (!test_support::dbusmockInstalled())
            GTEST_SKIP() << "python3-dbusmock is not installed (apt-get install python3-dbusmock): no NetworkManager mock";
    }

    // NetworkManager with Wi-Fi as the primary connection and a modem connection also up.
    std::unique_ptr<MockService> wifiWithModem()
    {
        // The constructor returns only once the bus name is on the bus, so the calls below reach a
        // running mock.
        auto nm = std::make_unique<MockService>("org.freedesktop.NetworkManager", kManager, "networkmanager",
                                                R"({"Version": "1.42.4"})");
        // The template lacks these two properties of NetworkManager's.
        nm->call("AddProperties", {"org.freedesktop.NetworkManager",
                                   "{'PrimaryConnection': <objectpath '/'>, 'PrimaryConnectionType': <''>}"});
        // Builds the Wi-Fi chain in dependency order: device, access point, saved connection, then
        // the active connection named ac1 that later paths refer to.
        nm->call("AddWiFiDevice", {"wlan0", "wlan0", "30"});
        nm->call("AddAccessPoint",
                 {kWifiDevice, "ap1", "MyNet", "11:22:33:44:55:66", "2", "2437", "5400", "80", "0"});
        nm->call("AddWiFiConnection", {kWifiDevice, "conn1", "MyNet", "wpa-psk"});
        nm->call("AddActiveConnection", {std::string("['") + kWifiDevice + "']",
                                         "/org/freedesktop/NetworkManager/Settings/conn1",
                                         "/org/freedesktop/NetworkManager/AccessPoint/ap1", "ac1", "2"});
        // The modem connection is added through the Settings interface, whose reply carries the
        // new settings object's path.
        std::string modem = nm->callOn(
            "/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings.AddConnection",
            {"{'connection': {'id': <'modem'>, 'type': <'gsm'>, 'uuid': <'5e8c9f24-5b1e-4b8e-9a43-0c2a4f1d7e61'>}}"});
        // Takes the text between the first two single quotes of gdbus's reply: "(objectpath
        // '/a/b',)" gives "/a/b".
        std::string modemPath = modem.substr(modem.find('\'') + 1);
        modemPath = modemPath.substr(0, modemPath.find('\''));
        // "@as []" is an empty, typed string array, so the modem's active connection has no
        // device; it is named ac_gsm for loseWifiKeepingTheModem.
        nm->call("AddActiveConnection", {"@as []", modemPath, "/", "ac_gsm", "2"});
        // Set only after both active connections exist, so the primary never names a missing
        // object.
        setPrimary(*nm, "/org/freedesktop/NetworkManager/ActiveConnection/ac1");
        // Global state and connectivity are given in NetworkManager's numeric enum form.
        nm->call("SetGlobalConnectionState", {"70"});
        nm->call("SetConnectivity", {"4"});
        return nm;
    }

    // Writes PrimaryConnection on the manager object through the mock's SetProperty, which the
    // monitor sees as a property change.
    static void setPrimary(MockService& nm, const std::string& activeConnection)
    {
        nm.call("SetProperty", {kManager, "org.freedesktop.NetworkManager", "PrimaryConnection",
                                "<objectpath '" + activeConnection + "'>"});
    }

    static void loseWifiKeepingTheModem(MockService& nm)
    {
        // NetworkManager names the modem primary as the Wi-Fi connection goes.
        setPrimary(nm, "/org/freedesktop/NetworkManager/ActiveConnection/ac_gsm");
        // The primary is switched before ac1 is removed, so the monitor never reads a primary that
        // is gone; the test expects exactly one change, to ReachableViaCellular.
        nm.call("RemoveActiveConnection", {kWifiDevice, "/org/freedesktop/NetworkManager/ActiveConnection/ac1"});
    }

    static void loseEverything(MockService& nm)
    {
        // "/" is the object path for "no primary"; connectivity and state are lowered as well, as
        // NetworkManager would on disconnect.
        setPrimary(nm, "/");
        nm.call("SetConnectivity", {"1"});
        nm.call("SetGlobalConnectionState", {"20"});
    }

    NetworkManagerReachability& monitor()
    {
        // The downcast relies on device() carrying this backend on this platform.
        return static_cast<NetworkManagerReachability&>(device().reachability());
    }

    bool waitForStatus(NetworkStatus status)
    {
        // Polls with runUntil's default five-second limit.
        return runUntil([&] { return monitor().currentReachabilityStatus() == status; });
    }
};

TEST_F(NetworkManagerTest, WifiLostWithAModemUpThenAllConnectivityLost)
{
    auto nm = wifiWithModem();
    // hasAnswered marks the first reading; before it the status would not reflect the mock.
    ASSERT_TRUE(runUntil([&] { return monitor().hasAnswered(); }));
    EXPECT_EQ(monitor().currentReachabilityStatus(), NetworkStatus::ReachableViaWiFi);

    std::vector<NetworkStatus> posted;
    // Registered before startNotifier, so posted holds only the changes after the start, not the
    // initial Wi-Fi status.
    auto observation = device().notifications().observe(platform::kReachabilityChanged,
                                                        [&](const platform::Notification& notification) {
                                                            // The notification's object is a std::any holding
                                                            // the monitor pointer; any_cast throws if it holds
                                                            // another type.
                                                            auto* from = std::any_cast<platform::ReachabilityMonitor*>(
                                                                notification.object);
                                                            posted.push_back(from->currentReachabilityStatus());
                                                        });
    monitor().startNotifier();

    loseWifiKeepingTheModem(*nm);
    ASSERT_TRUE(waitForStatus(NetworkStatus::ReachableViaCellular));
    loseEverything(*nm);
    ASSERT_TRUE(waitForStatus(NetworkStatus::NotReachable));
    // Exactly two entries: each of the two changes posts once.
    EXPECT_EQ(posted, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaCellular, NetworkStatus::NotReachable}));
}

TEST_F(NetworkManagerTest, ThePageHearsOfTheTypeAndTheOnlineStatus)
{
    auto nm = wifiWithModem();
    ASSERT_TRUE(runUntil([&] { return monitor().hasAnswered(); }));
    // Made after the first reading, so connectionType is already "wifi" with no wait.
    auto connection = make<ZVConnection>();
    EXPECT_EQ(connection->connectionType(), "wifi");
    // The first announcement, a second after the start.
    ASSERT_TRUE(waitForEvaluations(1, std::chrono::seconds(3)));
    EXPECT_EQ(evaluations(), std::vector<std::string>{"Zarvel.fireDocumentEvent('online');"});

    loseWifiKeepingTheModem(*nm);
    // Each change gives two evaluations, the type and then the online or offline event, so the
    // count goes 1, 3, 5; the gsm primary is reported as '2g'.
    ASSERT_TRUE(waitForEvaluations(3));
    EXPECT_EQ(std::vector<std::string>(evaluations().begin() + 1, evaluations().end()),
              (std::vector<std::string>{"navigator.network.connection.type = '2g';",
                                        "Zarvel.fireDocumentEvent('online');"}));

    loseEverything(*nm);
    ASSERT_TRUE(waitForEvaluations(5));
    EXPECT_EQ(std::vector<std::string>(evaluations().begin() + 3, evaluations().end()),
              (std::vector<std::string>{"navigator.network.connection.type = 'none';",
                                        "Zarvel.fireDocumentEvent('offline');"}));
}

TEST_F(NetworkManagerTest, WithoutNetworkManagerGiosMonitorStandsIn)
{
    // No mock is started here, so only GIO's monitor can answer.
    ASSERT_TRUE(runUntil([&] { return monitor().hasAnswered(); }));
    GNetworkMonitor* gio = g_network_monitor_get_default();
    EXPECT_EQ(monitor().currentReachabilityStatus(),
              NetworkManagerReachability::statusFor(g_network_monitor_get_network_available(gio),
                                                    g_network_monitor_get_connectivity(gio)));
    // No log lines: the missing NetworkManager is handled without logging anything.
    EXPECT_TRUE(log.lines.empty()) << "NetworkManager being away is no failure: " << log.lines.front();
}

}  // namespace
}  // namespace zarvel
