/*
 * Builds a temporary app bundle and data folder, then creates AppDelegate hosts over a simulated
 * device and application. SetUp writes Info.plist, Zarvel.plist and www/index.html before any test
 * body runs, so a test can overwrite them or replace factory before calling makeHost or launch.
 * The factory registers EchoPlugin and two probes, one counting location starts and one reporting
 * a connection type. Tests look at the newest web view and the device log to see what a launch
 * did.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "bridge/ConnectionTypeProvider.h"
#include "host/AppDelegate.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimDevice.h"
#include "support/BridgeFixture.h"
#include "support/TempBundle.h"

namespace zarvel::testing {

// Records the location start the launch makes when "EnableLocation" is set.
class LocationProbe : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;
    int starts = 0;
    void startLocation(Value&, Value&) { ++starts; }

protected:
    const ActionTable& actions() const override
    {
        static const ActionTable table = actionTable<LocationProbe>({{"startLocation:withDict:", &LocationProbe::startLocation}});
        return table;
    }
};

class ConnectionProbe : public ZVPlugin, public ConnectionTypeProvider {
public:
    using ZVPlugin::ZVPlugin;
    // Starts at "wifi"; setting it to nullopt makes the probe report no connection type.
    std::optional<std::string> type = "wifi";
    std::optional<std::string> connectionType() const override { return type; }

protected:
    const ActionTable& actions() const override
    {
        // The table is empty, so the probe answers no actions and only serves as a connection-type
        // provider.
        static const ActionTable table;
        return table;
    }
};

inline const PluginFactory& hostTestFactory()
{
    // Built once on first use and shared by every HostTest.
    static PluginFactory factory = [] {
        PluginFactory f;
        f.registerClass("EchoPlugin", [](const PluginContext& c) { return std::make_shared<EchoPlugin>(c); });
        f.registerClass("LocationProbe", [](const PluginContext& c) { return std::make_shared<LocationProbe>(c); });
        f.registerClass("ConnectionProbe", [](const PluginContext& c) { return std::make_shared<ConnectionProbe>(c); });
        return f;
    }();
    return factory;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writePlist(bundle.path() / "Info.plist", Value{{"CFBundleIdentifier", "com.example.test"}});
        writePlist(bundle.path() / "Zarvel.plist", defaultSettings());
        writeFile(bundle.path() / "www/index.html", "<html></html>");
    }

    static Value defaultSettings()
    {
        return Value{{"Plugins", {{"com.test.echo", "EchoPlugin"}}}, {"ExternalHosts", {"*.example.com"}}};
    }

    std::unique_ptr<AppDelegate> makeHost()
    {
        // The bundle id matches the CFBundleIdentifier written in SetUp, and the folders are
        // created under the data folder before the host is built.
        auto folders = platform::AppFolders::forApp("com.example.test", data.path());
        folders.create();
        return std::make_unique<AppDelegate>(
            HostEnvironment{device, application, Bundle(bundle.path()), folders, factory});
    }

    std::unique_ptr<AppDelegate> launch(LaunchOptions options = {})
    {
        auto host = makeHost();
        // The failure is recorded, but the host is still returned so that the test can inspect it.
        EXPECT_TRUE(host->didFinishLaunchingWithOptions(options));
        return host;
    }

    // Refers to the web view created last and expects at least one to exist.
    platform::sim::SimWebView& view() { return *application.webViews.back(); }
    const std::vector<std::string>& log() { return device.recordedLog().lines; }

    // A pointer, so a test can swap in another factory before makeHost.
    const PluginFactory* factory = &hostTestFactory();
    TempFolder bundle;
    TempFolder data;
    platform::sim::SimDevice device;
    platform::sim::SimApplication application;
};

}  // namespace zarvel::testing
