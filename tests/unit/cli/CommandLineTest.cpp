#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace zarvel::cli {
namespace {

Command parsed(const std::vector<std::string>& arguments)
{
    auto result = parseCommandLine(arguments);
    if (auto* error = std::get_if<UsageError>(&result)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<Command>(result);
}

TEST(CommandLineTest, RunReadsEveryOptionInBothSpellings)
{
    Command command = parsed({"run", "/apps/hello", "--headless", "--data-dir", "/tmp/d", "--timeout=2.5",
                              "--screenshot", "shot.png", "--inspector", "--open-url=myapp://x?y=1", "--device",
                              "sim", "--sim-events", "events.jsonl"});
    ASSERT_EQ(command.kind, Command::Kind::Run);
    const RunOptions& run = command.run;
    EXPECT_EQ(run.bundle, std::filesystem::path("/apps/hello"));
    EXPECT_TRUE(run.headless);
    EXPECT_EQ(run.dataDir, std::filesystem::path("/tmp/d"));
    EXPECT_EQ(run.timeoutSeconds, 2.5);
    EXPECT_EQ(run.screenshot, std::filesystem::path("shot.png"));
    EXPECT_TRUE(run.inspector);
    EXPECT_EQ(run.openURL, "myapp://x?y=1");
    EXPECT_EQ(run.device, DeviceKind::Sim);
    EXPECT_EQ(run.simEvents, std::filesystem::path("events.jsonl"));
}

TEST(CommandLineTest, RunWithoutArgumentsUsesTheDemoOnTheRealDevice)
{
    Command command = parsed({"run"});
    EXPECT_EQ(command.kind, Command::Kind::Run);
    EXPECT_FALSE(command.run.bundle);
    EXPECT_FALSE(command.run.headless);
    EXPECT_EQ(command.run.device, DeviceKind::Linux);
}

TEST(CommandLineTest, OtherCommands)
{
    EXPECT_EQ(parsed({"--help"}).kind, Command::Kind::Help);
    EXPECT_EQ(parsed({"--version"}).kind, Command::Kind::Version);
    Command create = parsed({"create", "MyApp"});
    EXPECT_EQ(create.kind, Command::Kind::Create);
    EXPECT_EQ(create.createDir, std::filesystem::path("MyApp"));
    Command install = parsed({"install", "MyApp"});
    EXPECT_EQ(install.kind, Command::Kind::Install);
    EXPECT_EQ(install.installBundle, std::filesystem::path("MyApp"));
    EXPECT_FALSE(parsed({"uninstall"}).installBundle);
}

TEST(CommandLineTest, AUrlAfterTheBundleIsTheLaunchUrl)
{
    Command command = parsed({"run", "/apps/hello", "myapp://item/7"});
    EXPECT_EQ(command.run.bundle, std::filesystem::path("/apps/hello"));
    EXPECT_EQ(command.run.openURL, "myapp://item/7");
}

TEST(CommandLineTest, MistakesAreUsageErrors)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"launch"},
        {"run", "--bogus"},
        {"run", "a", "b", "c"},
        {"run", "a", "--open-url", "u", "b"},
        {"run", "--timeout"},
        {"run", "--timeout", "0"},
        {"run", "--timeout", "-3"},
        {"run", "--timeout", "soon"},
        {"run", "--timeout", "nan"},
        {"run", "--device", "android"},
        {"run", "--headless=yes"},
        {"run", "--data-dir="},
        {"run", "--sim-events", "e.jsonl"},
        {"create"},
        {"create", "a", "b"},
        {"install", "a", "b"},
        {"uninstall", "--headless"},
    };
    for (const auto& arguments : cases) {
        auto result = parseCommandLine(arguments);
        std::string joined;
        for (const auto& argument : arguments)
            joined += argument + " ";
        EXPECT_TRUE(std::holds_alternative<UsageError>(result)) << joined;
    }
}

}  // namespace
}  // namespace zarvel::cli
