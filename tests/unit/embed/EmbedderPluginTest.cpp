/*
 * Tests EmbedderPlugin, which wraps a Plugin given as a map of action names to functions and
 * offers each action under the handler name "name:withDict:", on a simulated web view and device.
 * Greeter covers the ways an action can respond: it records and answers, refuses, keeps the call
 * for later, or answers with text that is not JSON. Answers reach the page as callback scripts in
 * the view's statements. The tests check handler naming, the scripts for success and error, calls
 * without a callback id, answers that are not JSON, and a kept call answering after the plugin is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "EmbedderPlugin.h"
#include "bridge/PluginResult.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"

namespace zarvel {
namespace {

// What an embedding application writes: actions by name, answering through the call.
class Greeter : public Plugin {
public:
    std::vector<std::string> seen;
    std::optional<PluginCall> kept;

    std::map<std::string, Action> actions() override
    {
        return {
            {"greet",
             [this](PluginCall& call) {
                 // With arguments ["G1","Ada",2] and options {"loud":true}, this records "G1
                 // [\"Ada\",2] {\"loud\":true}". The first element is the callback id, and the
                 // rest, as JSON text, are the arguments.
                 seen.push_back(call.callbackId() + " " + call.arguments() + " " + call.options());
                 call.succeed("{\"hello\":\"Ada\"}");
             }},
            {"refuse", [](PluginCall& call) { call.fail("\"no\"", true); }},
            {"later", [this](PluginCall& call) { kept = call; }},
            {"broken", [](PluginCall& call) { call.succeed("not json"); }},
        };
    }
};

class EmbedderPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<Greeter>();
        greeter = owned.get();
        // The plugin owns the Greeter. The raw greeter pointer is valid only while plugin is
        // alive.
        plugin = std::make_unique<embed::EmbedderPlugin>(PluginContext{view, &device, std::nullopt}, std::move(owned));
    }

    bool perform(const std::string& handler, Value arguments, Value options = absentValue())
    {
        return plugin->performAction(handler, arguments, options);
    }

    platform::sim::SimDevice device;
    std::shared_ptr<platform::sim::SimWebView> view = std::make_shared<platform::sim::SimWebView>();
    Greeter* greeter = nullptr;
    std::unique_ptr<embed::EmbedderPlugin> plugin;
};

TEST_F(EmbedderPluginTest, ActionsAreOfferedUnderTheirHandlerNames)
{
    // Only the "name:withDict:" form is found. Plain "greet" and an unknown name both return false
    // without calling anything.
    EXPECT_TRUE(perform("greet:withDict:", Value::parse(R"(["G1","Ada",2])"), Value{{"loud", true}}));
    EXPECT_FALSE(perform("greet", Value::parse(R"(["G1"])")));
    EXPECT_FALSE(perform("missing:withDict:", Value::parse(R"(["G1"])")));
    EXPECT_EQ(greeter->seen, std::vector<std::string>{"G1 [\"Ada\",2] {\"loud\":true}"});
}

TEST_F(EmbedderPluginTest, AnswersBecomeThePagesCallbacks)
{
    struct Row {
        const char* handler;
        std::string script;
    } rows[] = {
        {"greet:withDict:",
         PluginResult::resultWithStatus(CommandStatus::Ok, Value{{"hello", "Ada"}}).toSuccessCallbackString("C1")},
        {"refuse:withDict:",
         [] {
             // fail("\"no\"", true) on refuse must match an Error result that carries the value
             // "no" with keep-callback set.
             auto result = PluginResult::resultWithStatus(CommandStatus::Error, Value("no"));
             result.setKeepCallbackAsBool(true);
             return result.toErrorCallbackString("C1");
         }()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.handler);
        perform(row.handler, Value::parse(R"(["C1"])"));
        // Each row compares the last statement written to the page with the script that
        // PluginResult builds for callback C1.
        EXPECT_EQ(view->statements.back(), row.script);
    }
}

TEST_F(EmbedderPluginTest, CallWithoutArgumentsOrCallbackIdGetsNoAnswerAndNoCrash)
{
    // With an empty array, or with a first element that is not text, the call gets an empty
    // callback id, "[]" as its arguments and "null" as its options. The action still runs, but
    // nothing is sent to the page.
    EXPECT_TRUE(perform("greet:withDict:", Value::array()));
    EXPECT_TRUE(perform("greet:withDict:", Value::parse("[7]")));
    EXPECT_EQ(greeter->seen, (std::vector<std::string>{" [] null", " [] null"}));
    EXPECT_TRUE(view->statements.empty());
}

TEST_F(EmbedderPluginTest, AnswerThatIsNotJsonIsThePluginsError)
{
    // The invalid answer throws out of performAction, and no script reaches the page.
    EXPECT_THROW(perform("broken:withDict:", Value::parse(R"(["C1"])")), std::invalid_argument);
    EXPECT_TRUE(view->statements.empty());
}

TEST_F(EmbedderPluginTest, KeptCallAnswersLaterAndNotAfterThePluginIsGone)
{
    perform("later:withDict:", Value::parse(R"(["L1"])"));
    ASSERT_TRUE(greeter->kept);
    // Passing true keeps the callback open. The answer writes exactly one statement.
    greeter->kept->succeed("1", true);
    EXPECT_EQ(view->statements.size(), 1u);

    // The copy exists before the plugin is destroyed, yet its later answer writes nothing once the
    // plugin is gone.
    PluginCall kept = *greeter->kept;
    plugin.reset();
    kept.succeed("2");
    EXPECT_EQ(view->statements.size(), 1u);
}

}  // namespace
}  // namespace zarvel
