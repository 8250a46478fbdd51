/*
 * Checks the connection plugin. It maps the reachability monitor's status to a W3C connection type
 * and holds that type. On reachability-changed notifications it writes the type script and then
 * the online or offline document event. A one-second timer started at construction announces the
 * initial online status. Background and foreground notifications stop and restart the monitor. The
 * second fixture runs the same plugin through the host's page-load and lifecycle calls.
 */
#include "plugins/device/ZVConnection.h"
#include "support/HostFixture.h"
#include "unit/plugins/DevicePluginFixture.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using platform::NetworkStatus;

const char* const kOnline = "Zarvel.fireDocumentEvent('online');";
const char* const kOffline = "Zarvel.fireDocumentEvent('offline');";

std::string typeScript(const std::string& type)
{
    // Builds the exact script the plugin writes on a type change, so tests can compare whole
    // evaluations.
    return "navigator.network.connection.type = '" + type + "';";
}

class ConnectionTest : public testing::DevicePluginTest {
protected:
    std::shared_ptr<ZVConnection> connectionOn(NetworkStatus status)
    {
        // The status is set before construction because the plugin reads its starting type from
        // the monitor at that point.
        device.simReachability.setStatus(status);
        return make<ZVConnection>();
    }
};

TEST_F(ConnectionTest, MonitorStatusesMapToW3CTypes)
{
    // Cellular reports as "2g", and a value outside the named statuses falls through to "unknown".
    const std::vector<std::pair<NetworkStatus, std::string>> cases = {
        {NetworkStatus::NotReachable, "none"},
        {NetworkStatus::ReachableViaCellular, "2g"},
        {NetworkStatus::ReachableViaWiFi, "wifi"},
        {static_cast<NetworkStatus>(7), "unknown"},
    };
    auto connection = make<ZVConnection>();
    for (const auto& [status, type] : cases) {
        device.simReachability.setStatus(status);
        EXPECT_EQ(connection->w3cConnectionTypeFor(device.reachability()), type);
    }
}

TEST_F(ConnectionTest, StartsWithTheMonitorsTypeAndAnnouncesOnlineStatusOneSecondLater)
{
    struct Case {
        NetworkStatus status;
        const char* type;
        const char* event;
    };
    for (const auto& c : std::vector<Case>{{NetworkStatus::ReachableViaWiFi, "wifi", kOnline},
                                           {NetworkStatus::NotReachable, "none", kOffline},
                                           {NetworkStatus::ReachableViaCellular, "2g", kOnline}}) {
        // Cleared for each case because the previous case's connection, released at the end of the
        // loop body, had already recorded its event.
        view->evaluations.clear();
        auto connection = connectionOn(c.status);
        EXPECT_EQ(connection->connectionType(), c.type);
        EXPECT_TRUE(device.reachability().isNotifying());
        // At 999 ms nothing has been written; the last millisecond fires the announcement, so the
        // delay is exactly one second.
        device.simTimers.advance(999ms);
        EXPECT_TRUE(evaluations().empty()) << c.type;
        device.simTimers.advance(1ms);
        EXPECT_EQ(evaluations(), std::vector<std::string>{c.event}) << c.type;
    }
}

TEST_F(ConnectionTest, ATypeChangeWritesTheTypeThenTheOnlineStatus)
{
    struct Case {
        NetworkStatus from;
        NetworkStatus to;
        std::vector<std::string> scripts;
    };
    const std::vector<Case> cases = {
        // Wi-Fi lost with the modem still up.
        {NetworkStatus::ReachableViaWiFi, NetworkStatus::ReachableViaCellular, {typeScript("2g"), kOnline}},
        // All networks lost.
        {NetworkStatus::ReachableViaWiFi, NetworkStatus::NotReachable, {typeScript("none"), kOffline}},
        {NetworkStatus::NotReachable, NetworkStatus::ReachableViaWiFi, {typeScript("wifi"), kOnline}},
    };
    for (const auto& c : cases) {
        auto connection = connectionOn(c.from);
        // Lets the initial announcement fire and then clears it, so only the scripts caused by the
        // status change remain.
        device.simTimers.advance(1s);
        view->evaluations.clear();
        device.simReachability.setStatus(c.to);
        EXPECT_EQ(evaluations(), c.scripts);
        // After the change, the held type matches a fresh mapping of the monitor.
        EXPECT_EQ(connection->connectionType(), connection->w3cConnectionTypeFor(device.reachability()));
    }
}

TEST_F(ConnectionTest, NotificationsThatKeepTheTypeOrCarryNoMonitorWriteNothing)
{
    auto connection = connectionOn(NetworkStatus::ReachableViaWiFi);
    device.simTimers.advance(1s);
    view->evaluations.clear();
    platform::ReachabilityMonitor* monitor = &device.reachability();
    // Three posts follow: the same monitor with an unchanged type, a payload that is not a
    // monitor, and no payload at all. None of them may write anything.
    device.notifications().post(platform::kReachabilityChanged, monitor);
    device.notifications().post(platform::kReachabilityChanged, std::string("not a monitor"));
    device.notifications().post(platform::kReachabilityChanged);
    EXPECT_TRUE(evaluations().empty());
}

TEST_F(ConnectionTest, WithoutAMonitorTheHeldTypeIsAnnouncedAgain)
{
    auto connection = connectionOn(NetworkStatus::ReachableViaCellular);
    device.simTimers.advance(1s);
    view->evaluations.clear();
    // A null monitor makes the plugin reuse the type it holds, so the 2g type and the online event
    // are written again.
    connection->updateReachability(nullptr);
    EXPECT_EQ(evaluations(), (std::vector<std::string>{typeScript("2g"), kOnline}));
}

TEST_F(ConnectionTest, ChangesInTheBackgroundReachThePageOnReturnOnlyWhenTheTypeDiffers)
{
    struct Case {
        std::vector<NetworkStatus> whileAway;
        std::vector<std::string> onReturn;
    };
    // Going offline while away is reported on return. Going offline and then back to Wi-Fi ends on
    // the held type, so nothing is written. No change also writes nothing.
    const std::vector<Case> cases = {
        {{NetworkStatus::NotReachable}, {typeScript("none"), kOffline}},
        {{NetworkStatus::NotReachable, NetworkStatus::ReachableViaWiFi}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto connection = connectionOn(NetworkStatus::ReachableViaWiFi);
        device.simTimers.advance(1s);
        view->evaluations.clear();
        device.notifications().post(platform::notification::kDidEnterBackground);
        EXPECT_FALSE(device.reachability().isNotifying());
        for (auto status : c.whileAway)
            device.simReachability.setStatus(status);
        // While the app is in the background the monitor is stopped, so status changes reach the
        // page only on return.
        EXPECT_TRUE(evaluations().empty());
        device.notifications().post(platform::notification::kWillEnterForeground);
        EXPECT_TRUE(device.reachability().isNotifying());
        EXPECT_EQ(evaluations(), c.onReturn);
    }
}

TEST_F(ConnectionTest, DestructionCancelsTheAnnouncementAndStopsTheNotifier)
{
    auto connection = connectionOn(NetworkStatus::ReachableViaWiFi);
    connection.reset();
    // No pending timer means the one-second announcement was cancelled. Advancing past it and then
    // changing the status must write nothing.
    EXPECT_EQ(device.simTimers.pendingCount(), 0u);
    EXPECT_FALSE(device.reachability().isNotifying());
    device.simTimers.advance(2s);
    device.simReachability.setStatus(NetworkStatus::NotReachable);
    EXPECT_TRUE(evaluations().empty());
}

// Through the application host: the page-load lookup creates the plugin, and the host's
// background and foreground events pause and resume it.
class ConnectionInHostTest : public testing::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        factory = &PluginFactory::shared();
        testing::writePlist(bundle.path() / "Zarvel.plist",
                            Value{{"Plugins", {{"com.zarvel.connection", "ZVConnection"}}}});
    }

    // Returns the first statement that starts with "DeviceInfo = ", or an empty string when there
    // is none.
    std::string deviceInfoStatement()
    {
        for (const auto& statement : view().statements) {
            if (statement.rfind("DeviceInfo = ", 0) == 0)
                return statement;
        }
        return {};
    }

    // Counts statements exactly equal to text, not ones that merely contain it.
    size_t statementCount(const std::string& text)
    {
        return std::count(view().statements.begin(), view().statements.end(), text);
    }
};

TEST_F(ConnectionInHostTest, FirstPageLoadCreatesThePluginAndDeviceInfoCarriesTheType)
{
    device.simReachability.setStatus(NetworkStatus::ReachableViaWiFi);
    auto host = launch();
    // Launch alone does not create the plugin; the page-load call does.
    EXPECT_EQ(host->registry()->pluginObjects().count("ZVConnection"), 0u);
    host->webViewDidFinishLoad();
    EXPECT_NE(deviceInfoStatement().find(R"("connection":{"type":"wifi"})"), std::string::npos)
        << deviceInfoStatement();
    device.simTimers.advance(1s);
    EXPECT_EQ(statementCount(kOnline), 1u);
    // The initial announcement writes only the online event and no type script, since the type
    // already travels in DeviceInfo.
    EXPECT_EQ(statementCount(typeScript("wifi")), 0u);
}

TEST_F(ConnectionInHostTest, TheHostsBackgroundAndForegroundPauseAndResumeTheMonitor)
{
    device.simReachability.setStatus(NetworkStatus::ReachableViaWiFi);
    auto host = launch();
    host->webViewDidFinishLoad();
    host->applicationDidEnterBackground();
    device.simReachability.setStatus(NetworkStatus::ReachableViaCellular);
    // With the host in the background, the switch to cellular writes nothing. On foreground, the
    // differing type is written once.
    EXPECT_EQ(statementCount(typeScript("2g")), 0u);
    host->applicationWillEnterForeground();
    EXPECT_EQ(statementCount(typeScript("2g")), 1u);
}

}  // namespace
}  // namespace zarvel
