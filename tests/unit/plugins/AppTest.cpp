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
    EXPECT_EQ(exitWith(R"(["C", 3])"), 3);
    EXPECT_EQ(exitWith(R"(["C", "7"])"), 7);
    EXPECT_EQ(exitWith(R"(["C"])"), 0);
    EXPECT_EQ(exitWith(R"(["C", 999])"), 255);
}

}  // namespace
}  // namespace zarvel
