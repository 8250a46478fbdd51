/*
 * Tests how the fixture host's registry maps service names to plugin classes and builds one shared
 * plugin object per class. It also tests three parts of the plugin base: the argument-count check,
 * how success and error answers are scheduled, and how plugins receive application notifications.
 * `TestHost` supplies a default configuration that maps com.test.echo and com.test.alias to
 * EchoPlugin and com.test.missing to a class that does not exist.
 */
#include <gtest/gtest.h>

#include "support/BridgeFixture.h"

namespace zarvel {
namespace {

using testing::EchoPlugin;
using testing::TestHost;

// A lookup in upper case returns the same shared object as the lower-case one. `pluginsMap()`
// stores the configured names lowercased.
TEST(PluginRegistryTest, ServiceNamesAreMatchedWithoutRegardToCase)
{
    TestHost host;
    auto lower = host.getCommandInstance("com.test.echo");
    ASSERT_TRUE(lower);
    EXPECT_EQ(host.getCommandInstance("COM.TEST.ECHO"), lower);
    EXPECT_EQ(host.registry.pluginsMap(),
              Value::parse(R"({"com.test.echo":"EchoPlugin","com.test.alias":"EchoPlugin","com.test.missing":"NoSuchClass"})"));
}

// The alias maps to the same class, so it gets the same object, and the registry holds exactly one
// plugin object. The object is wired with the class's settings entry, the host as its command
// delegate, and the host's channel as its web view.
TEST(PluginRegistryTest, OneObjectPerClassWithTheClassSettingsAndTheHostWiring)
{
    TestHost host;
    auto plugin = host.echo();
    EXPECT_EQ(host.getCommandInstance("com.test.alias"), plugin);
    EXPECT_EQ(host.registry.pluginObjects().size(), 1u);
    ASSERT_TRUE(plugin->settings());
    EXPECT_EQ((*plugin->settings())["answer"], 42);
    EXPECT_EQ(plugin->commandDelegate(), &host);
    EXPECT_EQ(plugin->webView(), host.channel);
}

// When the settings entry under the class name is not a dictionary, the plugin gets no settings at
// all rather than an empty set.
TEST(PluginRegistryTest, PluginWithoutSettingsEntryHasNone)
{
    TestHost host(false, Value::parse(R"({"Plugins": {"e": "EchoPlugin"}, "EchoPlugin": "not a dictionary"})"));
    EXPECT_FALSE(host.getCommandInstance("e")->settings());
}

// A name with no mapping returns null and writes nothing to the log. A name mapped to an unknown
// class logs on every attempt, because no object is cached for it.
TEST(PluginRegistryTest, UnmappedServiceAnswersNothingSilentlyAndMissingClassLogsEveryTime)
{
    TestHost host;
    EXPECT_FALSE(host.getCommandInstance("com.test.unknown"));
    EXPECT_TRUE(host.log().empty());

    EXPECT_FALSE(host.getCommandInstance("com.test.missing"));
    EXPECT_FALSE(host.getCommandInstance("com.test.missing"));
    std::vector<std::string> expected(2, "ZVPlugin class NoSuchClass (pluginName: com.test.missing) does not exist.");
    EXPECT_EQ(host.log(), expected);
    EXPECT_TRUE(host.registry.pluginObjects().empty());
}

// A correct count evaluates nothing. A wrong count with a callback id sends one error callback
// script. Without a callback id, no script is sent; instead the log gets the file's base name, the
// function name and the same message.
TEST(PluginBaseTest, ArgumentCheck)
{
    TestHost host;
    auto plugin = host.echo();
    const std::string callbackId = "C";

    EXPECT_TRUE(plugin->verifyArguments(Value::parse("[1,2]"), 2, callbackId, "x.cpp", "f"));
    EXPECT_TRUE(host.view->evaluations.empty());

    EXPECT_FALSE(plugin->verifyArguments(Value::parse("[1]"), 2, callbackId, "x.cpp", "f"));
    ASSERT_EQ(host.view->evaluations.size(), 1u);
    EXPECT_EQ(host.view->evaluations[0], PluginResult::resultWithStatus(
                                             CommandStatus::Error,
                                             std::string("Incorrect no. of arguments for plugin: was 1, expected 2"))
                                             .toErrorCallbackString("C"));

    EXPECT_FALSE(plugin->verifyArguments(Value::array(), 3, std::nullopt, "/src/plugins/file/ZVFile.cpp", "getFile"));
    EXPECT_EQ(host.log().back(), "ZVFile.cpp::getFile - Error: Incorrect no. of arguments for plugin: was 0, expected 3");
    EXPECT_EQ(host.view->evaluations.size(), 1u);
}

// `success` and `error` wrap each callback script in a zero-delay `setTimeout`, so the answer runs
// only after the script that is running now.
TEST(PluginBaseTest, SuccessAndErrorRunAfterTheCurrentScript)
{
    TestHost host;
    auto plugin = host.echo();
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok);
    plugin->success(result, "C");
    plugin->error(result, "C");
    ASSERT_EQ(host.view->evaluations.size(), 2u);
    EXPECT_EQ(host.view->evaluations[0],
              "setTimeout(function() { " + result.toSuccessCallbackString("C") + "; }, 0);");
    EXPECT_EQ(host.view->evaluations[1], "setTimeout(function() { " + result.toErrorCallbackString("C") + "; }, 0);");
}

// One post of `kWillTerminate` and two of `kMemoryWarning` must be counted as 1 and 2. A
// `kHandleOpenURL` post whose payload is not a string, such as 42, is ignored. A plugin that is
// destroyed before a post must not be reached by it.
TEST(PluginBaseTest, ApplicationNotificationsReachEveryLivePluginUntilItGoes)
{
    TestHost host;
    auto plugin = host.echo();
    auto& center = host.device.notifications();
    center.post(platform::notification::kWillTerminate);
    center.post(platform::notification::kMemoryWarning);
    center.post(platform::notification::kMemoryWarning);
    center.post(platform::notification::kHandleOpenURL, std::string("myapp://x"));
    center.post(platform::notification::kHandleOpenURL, 42);
    EXPECT_EQ(plugin->terminations, 1);
    EXPECT_EQ(plugin->memoryWarnings, 2);
    EXPECT_EQ(plugin->openedURLs, std::vector<std::string>{"myapp://x"});

    // A plugin that is gone no longer observes.
    auto lone = std::make_shared<EchoPlugin>(PluginContext{host.view, &host.device, std::nullopt});
    lone.reset();
    EXPECT_NO_FATAL_FAILURE(center.post(platform::notification::kWillTerminate));
}

}  // namespace
}  // namespace zarvel
