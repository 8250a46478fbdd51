/*
 * Drives the app plugin through a launched host. SetUp registers the plugin in the bundle's plist
 * under its service name. Each check asks the host for the instance and calls an action by
 * selector. exitWith launches a fresh host on every call, so the recorded termination code comes
 * from that single exit.
 */
#include "support/HostFixture.h"

namespace zarvel {
namespace {

using testing::HostTest;
using testing::writePlist;

class AppPluginTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        factory = &PluginFactory::shared();
        writePlist(bundle.path() / "Zarvel.plist", Value{{"Plugins", {{"com.zarvel.app", "ZVApp"}}}});
    }

    std::optional<int> exitWith(const char* arguments)
    {
        auto host = launch();
        auto app = host->getCommandInstance("com.zarvel.app");
        Value args = Value::parse(arguments);
        Value options = absentValue();
        app->performAction("exit:withDict:", args, options);
        return application.terminatedWithCode;
    }
};

TEST_F(AppPluginTest, ExitEndsTheAppWithTheGivenCode)
{
    // Worked cases: a numeric code passes through, a numeric string is read as its number, a
    // missing code gives 0, and 999 comes back as 255.
    EXPECT_EQ(exitWith(R"(["C", 3])"), 3);
    EXPECT_EQ(exitWith(R"(["C", "7"])"), 7);
    EXPECT_EQ(exitWith(R"(["C"])"), 0);
    EXPECT_EQ(exitWith(R"(["C", 999])"), 255);
}

TEST_F(AppPluginTest, EchoAnswersTheArgumentsAndRepeatsWithKeepCallback)
{
    auto host = launch();
    auto app = host->getCommandInstance("com.zarvel.app");
    Value args = Value::parse(R"(["E1", 1, "two"])");
    Value options = Value{{"repeat", 2}};
    app->performAction("echo:withDict:", args, options);
    // With "repeat" set to 2, the echo answers twice with the arguments that follow the callback
    // id. Only the first answer keeps the callback open, so the last one closes it.
    auto first = PluginResult::resultWithStatus(CommandStatus::Ok, Value::parse(R"([1,"two"])"));
    first.setKeepCallbackAsBool(true);
    auto last = PluginResult::resultWithStatus(CommandStatus::Ok, Value::parse(R"([1,"two"])"));
    EXPECT_EQ(view().evaluations,
              (std::vector<std::string>{first.toSuccessCallbackString("E1"), last.toSuccessCallbackString("E1")}));
}

}  // namespace
}  // namespace zarvel
