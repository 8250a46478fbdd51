/*
 * Tests the location plugin on LinuxDevice. It checks positions from a real GeoClue daemon fed by
 * a local NMEA server, the answer when GeoClue is absent, and compass readings from a mocked
 * iio-sensor-proxy service. GeoClueDaemon starts the NMEA server, GeoClue under bubblewrap with
 * the test configuration, and the demo agent, in that order. moveTo changes the position the
 * server reports. The tests skip themselves when GeoClue, bubblewrap or python3-dbusmock are not
 * available, and they check the scripts the plugin evaluates in the recording web view.
 */
#include <fstream>

#include "integration/device/DeviceTestSupport.h"
#include "plugins/device/ZVLocation.h"

namespace zarvel {
namespace {

using test_support::ChildProcess;
using test_support::MockService;
using test_support::runFor;
using test_support::runUntil;

// The exact script the page receives when no location service answers.
constexpr const char* kServicesOff =
    "navigator.geolocation.setError({ code: 1, message: 'Location services is not enabled'});";

// GeoClue for the tests: the NMEA source only. The web sources are off and point at a closed
// port on loopback as well, so that nothing ever leaves the machine.
constexpr const char* kGeoClueConfig = R"([agent]
whitelist=geoclue-demo-agent
[network-nmea]
enable=true
[3g]
enable=false
[cdma]
enable=false
[modem-gps]
enable=false
[wifi]
enable=false
url=http://127.0.0.1:9/v1/geolocate
submission-url=http://127.0.0.1:9/v2/geosubmit
[compass]
enable=false
)";

// Fixed install paths. missing() checks them before any test starts the daemon.
constexpr const char* kGeoClue = "/usr/libexec/geoclue";
constexpr const char* kAgent = "/usr/libexec/geoclue-2.0/demos/agent";

// The real GeoClue daemon on the private system bus, with the test's configuration bound over
// the machine's by bubblewrap, fed by an NMEA server on a UNIX socket, and GeoClue's demo agent
// to grant the permission (without an agent GeoClue never answers).
class GeoClueDaemon {
public:
    static std::optional<std::string> missing()
    {
        // Gives the first absent program as the reason to skip, or std::nullopt when everything
        // can run.
        for (const char* program : {kGeoClue, kAgent, "/usr/bin/bwrap"}) {
            if (!g_file_test(program, G_FILE_TEST_IS_EXECUTABLE))
                return std::string(program) + " is not installed";
        }
        gint status = 0;
        // Trial run of bubblewrap with the same root bind as the daemon. Being installed is not
        // enough, so it must also exit with status 0.
        const gchar* argv[] = {"/usr/bin/bwrap", "--dev-bind", "/", "/", "true", nullptr};
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                          GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                          nullptr, nullptr, &status, nullptr) ||
            !g_spawn_check_wait_status(status, nullptr))
            return "bubblewrap cannot run here";
        return std::nullopt;
    }

    GeoClueDaemon(const std::filesystem::path& folder, double latitude, double longitude)
        : config_(folder / "geoclue.conf"), positionFile_(folder / "position"), socket_(folder / "nmea.sock")
    {
        // The configuration and the first position are written before any process starts, so
        // GeoClue and the server read them on startup.
        std::ofstream(config_) << kGeoClueConfig;
        moveTo(latitude, longitude);
        nmea_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", ZARVEL_NMEA_SERVER, socket_.string(), positionFile_.string()});
        // GeoClue is only started once the server's socket exists, so that its NMEA source can
        // connect.
        runUntil([&] { return std::filesystem::exists(socket_); });
        // --die-with-parent ends GeoClue with the test process. The bind makes GeoClue read the
        // test configuration at its usual path.
        geoClue_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/bwrap", "--dev-bind", "/", "/", "--bind", config_.string(), "/etc/geoclue/geoclue.conf",
            "--die-with-parent", kGeoClue, "-t", "0", "--nmea-socket=" + socket_.string()});
        // Blocks for up to ten seconds until GeoClue owns its name on the system bus, before the
        // agent starts.
        test_support::runCommand({"gdbus", "wait", "--system", "--timeout", "10", "org.freedesktop.GeoClue2"});
        agent_ = std::make_unique<ChildProcess>(std::vector<std::string>{kAgent});
        // The agent registers itself with GeoClue on its own time.
        runFor(std::chrono::milliseconds(700));
    }

    void moveTo(double latitude, double longitude)
    {
        // The position is written to a side file and renamed over the real one, so the server
        // never reads a half-written line.
        auto temporary = positionFile_;
        temporary += ".new";
        std::ofstream(temporary) << latitude << " " << longitude << "\n";
        std::filesystem::rename(temporary, positionFile_);
    }

private:
    std::filesystem::path config_;
    std::filesystem::path positionFile_;
    std::filesystem::path socket_;
    // Ended in the reverse order: the agent, GeoClue, then its NMEA source.
    std::unique_ptr<ChildProcess> nmea_;
    std::unique_ptr<ChildProcess> geoClue_;
    std::unique_ptr<ChildProcess> agent_;
};

class LocationIntegrationTest : public test_support::LinuxPluginTest {
protected:
    bool waitForEvaluation(const std::string& part, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return runUntil(
            [&] {
                // Any earlier evaluation may match, so the order and number of scripts do not
                // matter.
                return std::any_of(evaluations().begin(), evaluations().end(),
                                   [&](const std::string& script) { return script.find(part) != std::string::npos; });
            },
            timeout);
    }
};

TEST_F(LocationIntegrationTest, WithoutGeoClueTheServicesAreOffAndTheActionNeverWaits)
{
    auto location = make<ZVLocation>();
    perform(*location, "startLocation:withDict:", "[]");
    // Nothing is evaluated during perform itself. The answer arrives on a later turn of the main
    // loop.
    EXPECT_TRUE(evaluations().empty()) << "the answer comes from the main loop, not from a wait";
    ASSERT_TRUE(waitForEvaluations(1));
    EXPECT_EQ(evaluations(), std::vector<std::string>{kServicesOff});
    EXPECT_FALSE(location->locationStarted());
}

TEST_F(LocationIntegrationTest, PositionsFromGeoClueReachThePageAsTheDeviceMoves)
{
    if (auto why = GeoClueDaemon::missing())
        GTEST_SKIP() << *why;
    GeoClueDaemon geoClue(data.path(), 48.1173, 11.5167);
    auto location = make<ZVLocation>();
    perform(*location, "startLocation:withDict:", "[]", R"({"desiredAccuracy": 5, "distanceFilter": 0})");
    // The coordinates come back with six decimals. The altitude is whatever the NMEA server
    // reports.
    ASSERT_TRUE(waitForEvaluation("latitude: 48.117300, longitude: 11.516700, altitude: 545.40"))
        << (evaluations().empty() ? "nothing" : evaluations().back());
    EXPECT_TRUE(location->locationStarted());
    EXPECT_EQ(evaluations().front().rfind("navigator.geolocation.setLocation({ timestamp: ", 0), 0u);

    // A new position must reach the page without restarting the location updates.
    geoClue.moveTo(52.52, 13.405);
    ASSERT_TRUE(waitForEvaluation("latitude: 52.520000, longitude: 13.405000"))
        << (evaluations().empty() ? "nothing" : evaluations().back());

    perform(*location, "stopLocation:withDict:", "[]");
    EXPECT_FALSE(location->locationStarted());
    size_t written = evaluations().size();
    // Moving after the stop and waiting 2.5 s must add no script.
    geoClue.moveTo(40.0, -3.7);
    runFor(std::chrono::milliseconds(2500));
    EXPECT_EQ(evaluations().size(), written) << "no fix after the stop";
}

TEST_F(LocationIntegrationTest, CompassReadingsFromTheSensorServiceAnswerRequestsAndTheWatch)
{
    if (!test_support::dbusmockInstalled())
        GTEST_SKIP() << "python3-dbusmock is not installed: no iio-sensor-proxy mock";
    // The mock takes the sensor proxy's name and path, starting with a compass heading of 10.
    MockService sensors("net.hadess.SensorProxy", "/net/hadess/SensorProxy", "iio-sensors-proxy",
                        R"({"has_compass": true, "compass_heading": 10.0})");
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    ASSERT_TRUE(waitForEvaluations(1));
    auto first = callbackResult(evaluations()[0]);
    EXPECT_EQ(evaluations()[0].rfind("Zarvel.callbackSuccess('H1',", 0), 0u) << evaluations()[0];
    EXPECT_EQ(first["message"]["magneticHeading"], 10.0);
    EXPECT_TRUE(first["message"]["trueHeading"].is_null());
    // After a one-shot request the plugin has no heading data left, so the compass is no longer
    // running.
    EXPECT_FALSE(location->headingData()) << "a one-shot request stops the compass after its reading";

    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])", R"({"filter": 5})");
    ASSERT_TRUE(waitForEvaluations(2));
    sensors.call("SetInternalProperty", {"net.hadess.SensorProxy.Compass", "CompassHeading", "<12.0>"});
    // Filter 5 from the last reported 10: 12 differs by 2 and is dropped, 40 differs by 30 and is
    // reported.
    sensors.call("SetInternalProperty", {"net.hadess.SensorProxy.Compass", "CompassHeading", "<40.0>"});
    ASSERT_TRUE(waitForEvaluations(3));
    runFor(std::chrono::milliseconds(300));
    // Waiting 300 ms more shows that no script comes late for the dropped reading.
    ASSERT_EQ(evaluations().size(), 3u) << "12 degrees is within the filter of 5 from 10";
    auto watched = callbackResult(evaluations()[2]);
    EXPECT_EQ(watched["message"]["magneticHeading"], 40.0);
    EXPECT_EQ(watched["keepCallback"], true);
}

TEST_F(LocationIntegrationTest, NoCompassWithoutTheSensorOrWithoutTheService)
{
    auto location = make<ZVLocation>();
    perform(*location, "getCurrentHeading:withDict:", R"(["H1"])");
    ASSERT_TRUE(waitForEvaluations(1));
    // With no sensor service on the bus, a one-shot request fails at once with keepCallback false.
    EXPECT_EQ(evaluations()[0], R"(Zarvel.callbackError('H1',{"status":1,"message":{"code":20},"keepCallback":false});)");

    if (!test_support::dbusmockInstalled())
        GTEST_SKIP() << "python3-dbusmock is not installed: no iio-sensor-proxy mock";
    // The service is present but has no compass, and a watch gets the same error as the missing
    // service.
    MockService sensors("net.hadess.SensorProxy", "/net/hadess/SensorProxy", "iio-sensors-proxy",
                        R"({"has_compass": false})");
    perform(*location, "watchHeadingFilter:withDict:", R"(["W1"])");
    ASSERT_TRUE(waitForEvaluations(2));
    EXPECT_EQ(evaluations()[1], R"(Zarvel.callbackError('W1',{"status":1,"message":{"code":20},"keepCallback":false});)");
}

}  // namespace
}  // namespace zarvel
