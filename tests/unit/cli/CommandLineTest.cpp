/*
 * Drives parseCommandLine, which turns an argument list into either a Command or a UsageError,
 * through every subcommand and option. Tests cover the "--opt value" and "--opt=value" spellings,
 * positional bundle and URL arguments, and dev-server start URLs limited to loopback hosts. They
 * also check that a repeated option takes its last value and that a table of malformed argument
 * lists is each rejected.
 */
#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace zarvel::cli {
namespace {

// On a UsageError the test is marked failed without stopping, and a default Command is returned so
// later expectations still run and report.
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
    // Separate and "=" spellings are mixed here. Only the first "=" splits the option, so the
    // "y=1" inside the open URL stays part of the value.
    Command command = parsed({"run", "/apps/hello", "--headless", "--data-dir", "/tmp/d", "--timeout=2.5",
                              "--screenshot", "shot.png", "--inspector", "--open-url=myapp://x?y=1", "--device",
                              "sim", "--sim-events", "events.jsonl", "--sim-contacts=book.vcf", "--fail-on-error",
                              "--verbose"});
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
    EXPECT_EQ(run.simContacts, std::filesystem::path("book.vcf"));
    EXPECT_TRUE(run.failOnError);
    EXPECT_TRUE(run.verbose);
}

TEST(CommandLineTest, DevRunsWithTheOptionsOfRunAndReloadsOnChange)
{
    Command dev = parsed({"dev", "/apps/notes", "--inspector"});
    // dev yields the same Run kind as run; only reloadOnChange and the start URL tell them apart.
    EXPECT_EQ(dev.kind, Command::Kind::Run);
    EXPECT_EQ(dev.run.bundle, std::filesystem::path("/apps/notes"));
    EXPECT_TRUE(dev.run.inspector);
    EXPECT_TRUE(dev.run.reloadOnChange);
    EXPECT_FALSE(parsed({"run", "/apps/notes"}).run.reloadOnChange);
}

TEST(CommandLineTest, DevTakesItsStartPageFromADevServerOnLoopbackOnly)
{
    const std::vector<std::pair<std::string, std::string>> admitted = {
        {"http://127.0.0.1:5173/", "127.0.0.1"},
        {"https://localhost:8443/app/index.html?debug=1", "localhost"},
        {"http://127.1.2.3/", "127.1.2.3"},
    };
    for (const auto& [url, host] : admitted) {
        Command dev = parsed({"dev", "/apps/notes", "--start-url", url});
        ASSERT_TRUE(dev.run.devServer) << url;
        EXPECT_EQ(dev.run.devServer->startURL, url);
        EXPECT_EQ(dev.run.devServer->host, host);
    }
    EXPECT_FALSE(parsed({"dev", "/apps/notes"}).run.devServer);
    for (const std::string url : {"http://192.168.1.5:5173/", "http://example.com/", "file:///tmp/index.html",
                                  "ftp://127.0.0.1/", "http://127.0.0.1.example.com/", "http://[::ffff:7f00:1]/",
                                  "127.0.0.1:5173", "http://0x7f000001/"}) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(parseCommandLine({"dev", "--start-url", url}))) << url;
    }
    // The shell's own run never trades the bundle's pages for a server's.
    EXPECT_TRUE(std::holds_alternative<UsageError>(parseCommandLine({"run", "--start-url", "http://127.0.0.1/"})));
}

TEST(CommandLineTest, RunWithoutArgumentsUsesTheDemoOnTheRealDevice)
{
    // With no bundle argument the bundle stays empty. Headless is off and the device defaults to
    // Linux.
    Command command = parsed({"run"});
    EXPECT_EQ(command.kind, Command::Kind::Run);
    EXPECT_FALSE(command.run.bundle);
    EXPECT_FALSE(command.run.headless);
    EXPECT_EQ(command.run.device, DeviceKind::Linux);
}

TEST(CommandLineTest, FormFactorForcesPhoneOrTabletAndIsOtherwiseLeftToTheDevice)
{
    // The result is an optional int: empty when the option is absent, 0 for phone, 1 for tablet.
    // The last occurrence wins, so "tablet" then "phone" gives 0.
    const std::vector<std::pair<std::vector<std::string>, std::optional<int>>> cases = {
        {{"run"}, std::nullopt},
        {{"run", "--form-factor", "phone"}, 0},
        {{"run", "--form-factor=tablet"}, 1},
        {{"run", "--form-factor", "tablet", "--form-factor", "phone"}, 0},
    };
    for (const auto& [arguments, idiom] : cases)
        EXPECT_EQ(parsed(arguments).run.formFactor, idiom) << arguments.back();
}

TEST(CommandLineTest, ScreenshotOnLogCollectsEachLineAndFileSplitAtTheLastEquals)
{
    // The option can repeat, adding one entry each time in order. The split is at the last "=":
    // "[INFO] x=1 y=2=/tmp/b.png" gives the line "[INFO] x=1 y=2" and the file "/tmp/b.png".
    Command command = parsed({"run", "--screenshot-on-log", "[INFO] shown=a.png",
                              "--screenshot-on-log=[INFO] x=1 y=2=/tmp/b.png"});
    const auto& shots = command.run.logScreenshots;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].line, "[INFO] shown");
    EXPECT_EQ(shots[0].file, std::filesystem::path("a.png"));
    EXPECT_EQ(shots[1].line, "[INFO] x=1 y=2");
    EXPECT_EQ(shots[1].file, std::filesystem::path("/tmp/b.png"));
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
    // uninstall with no bundle leaves installBundle empty rather than failing.
    EXPECT_FALSE(parsed({"uninstall"}).installBundle);
}

TEST(CommandLineTest, AUrlAfterTheBundleIsTheLaunchUrl)
{
    // A second positional after the bundle becomes openURL.
    Command command = parsed({"run", "/apps/hello", "myapp://item/7"});
    EXPECT_EQ(command.run.bundle, std::filesystem::path("/apps/hello"));
    EXPECT_EQ(command.run.openURL, "myapp://item/7");
}

TEST(CommandLineTest, MistakesAreUsageErrors)
{
    // Each case must fail: no arguments, an unknown command or flag, too many positionals, a
    // positional after --open-url is already set, and bad timeouts (missing, zero, negative, text,
    // nan). Also: an unknown device, flags given values, an empty data dir, and sim files without
    // --device sim. The rest are an unknown or wrongly cased form factor, and log screenshots
    // missing their line or file.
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
        {"run", "--fail-on-error=1"},
        {"run", "--data-dir="},
        {"run", "--sim-events", "e.jsonl"},
        {"run", "--sim-contacts", "book.vcf"},
        {"run", "--form-factor", "desktop"},
        {"run", "--form-factor", "Phone"},
        {"run", "--screenshot-on-log", "no-file"},
        {"run", "--screenshot-on-log", "=a.png"},
        {"run", "--screenshot-on-log", "line="},
        {"create"},
        {"create", "a", "b"},
        {"install", "a", "b"},
        {"uninstall", "--headless"},
    };
    for (const auto& arguments : cases) {
        auto result = parseCommandLine(arguments);
        std::string joined;
        // The joined text only labels a failure.
        for (const auto& argument : arguments)
            joined += argument + " ";
        EXPECT_TRUE(std::holds_alternative<UsageError>(result)) << joined;
    }
}

}  // namespace
}  // namespace zarvel::cli
