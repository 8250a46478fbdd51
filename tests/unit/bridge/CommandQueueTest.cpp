#include <gtest/gtest.h>

#include <deque>

#include "support/BridgeFixture.h"

namespace zarvel {
namespace {

using testing::commandText;
using testing::TestHost;

std::string echoCommand(const std::string& callbackId, Value arguments = Value::array())
{
    Value all = Value::array({callbackId});
    for (auto& argument : arguments)
        all.push_back(argument);
    return commandText("com.test.echo", "echo", all);
}

std::string echoAnswer(const std::string& callbackId, Value rest = Value::array())
{
    return PluginResult::resultWithStatus(CommandStatus::Ok, rest).toSuccessCallbackString(callbackId);
}

TEST(CommandQueueTest, ThreeCommandsRunInOrderInTwoEvaluations)
{
    TestHost host;
    host.page.queue(echoCommand("A", {1}));
    host.page.queue(echoCommand("B", {"two"}));
    host.page.queue(echoCommand("C"));

    host.queue.flushCommandQueue();

    const std::string& fetch = CommandQueue::fetchAndClearWhenEmpty();
    std::vector<std::string> expected = {CommandQueue::kSetFlushing, fetch,
                                         echoAnswer("A", {1}), echoAnswer("B", {"two"}), echoAnswer("C"), fetch};
    EXPECT_EQ(host.view->statements, expected);
    EXPECT_EQ(host.view->evaluations.size(), 2u);
    EXPECT_FALSE(host.page.flushing);
    EXPECT_FALSE(host.queue.isFlushing());
    EXPECT_TRUE(host.log().empty());
}

TEST(CommandQueueTest, SignalWithAnEmptyQueueStillSetsAndClearsTheFlagInOneEvaluation)
{
    TestHost host;
    host.queue.flushCommandQueue();
    EXPECT_EQ(host.view->statements,
              (std::vector<std::string>{CommandQueue::kSetFlushing, CommandQueue::fetchAndClearWhenEmpty()}));
    EXPECT_EQ(host.view->evaluations.size(), 1u);
    EXPECT_FALSE(host.page.flushing);
}

TEST(CommandQueueTest, ActionsReceiveTheCommandsArgumentsAndOptions)
{
    TestHost host;
    host.page.queue(commandText("com.test.echo", "silent", Value::parse(R"(["C1",5,"x"])"), Value{{"quality", 50}}));
    host.page.queue(commandText("com.test.echo", "silent", Value::parse(R"(["C2"])")));
    host.page.queue(R"({"className":"com.test.echo","methodName":"silent","arguments":["C3"],"options":null})");
    host.queue.flushCommandQueue();

    auto plugin = host.echo();
    ASSERT_EQ(plugin->calls.size(), 3u);
    EXPECT_EQ(plugin->calls[0].arguments, Value::parse(R"(["C1",5,"x"])"));
    EXPECT_EQ(plugin->calls[0].options, (Value{{"quality", 50}}));
    EXPECT_TRUE(isAbsent(plugin->calls[1].options));
    EXPECT_TRUE(plugin->calls[2].options.is_null());
}

TEST(CommandQueueTest, CommandsThatCannotRunAreLoggedAndDoNotStopTheOthers)
{
    TestHost host;
    host.page.queue(commandText("com.test.unknown", "echo", Value::parse(R"(["U"])")));
    host.page.queue(commandText("com.test.echo", "nothing", Value::parse(R"(["N"])")));
    host.page.queue(commandText("com.test.echo", "explode", Value::parse(R"(["X"])")));
    host.page.queue("not json");
    host.page.queue(R"({"className":"com.test.echo","arguments":["M"]})");
    host.page.queue(R"({"className":"com.test.echo","methodName":"echo","arguments":["S","\ud800"]})");
    host.page.queue(echoCommand("OK"));
    host.queue.flushCommandQueue();

    EXPECT_EQ(host.log(), (std::vector<std::string>{
                              "ERROR: Plugin 'com.test.unknown' not found, or is not a ZVPlugin. Check your plugin "
                              "mapping in Zarvel.plist.",
                              "ERROR: Method 'nothing:withDict:' not defined in Plugin 'com.test.echo'",
                              "ERROR: Method 'explode:withDict:' of Plugin 'com.test.echo' failed: boom",
                              "FAILED pluginJSON = not json",
                              R"(FAILED pluginJSON = {"className":"com.test.echo","arguments":["M"]})",
                              R"(FAILED pluginJSON = {"className":"com.test.echo","methodName":"echo","arguments":["S","\ud800"]})",
                          }));
    EXPECT_EQ(host.page.scripts, std::vector<std::string>{echoAnswer("OK")});
    EXPECT_FALSE(host.page.flushing);
}

TEST(CommandQueueTest, EmbeddableHostLogsEveryCommandItCouldNotRun)
{
    TestHost host(/*embeddable=*/true);
    const std::string unknown = commandText("com.test.unknown", "echo", Value::parse(R"(["U"])"));
    host.page.queue(unknown);
    host.page.queue("not json");
    host.page.queue(echoCommand("OK"));
    host.queue.flushCommandQueue();

    EXPECT_EQ(host.log(), (std::vector<std::string>{
                              "ERROR: Plugin 'com.test.unknown' not found, or is not a ZVPlugin. Check your plugin "
                              "mapping in Zarvel.plist.",
                              "FAILED pluginJSON = " + unknown,
                              "FAILED pluginJSON = not json",
                          }));
}

TEST(CommandQueueTest, CommandsQueuedByCallbacksRunInTheSameFlush)
{
    TestHost host;
    int chained = 0;
    host.page.onScript = [&](const std::string&) {
        if (chained < 3)
            host.page.queue(echoCommand("chain" + std::to_string(++chained)));
    };
    host.page.queue(echoCommand("first"));
    host.queue.flushCommandQueue();

    EXPECT_EQ(host.page.scripts, (std::vector<std::string>{echoAnswer("first"), echoAnswer("chain1"),
                                                           echoAnswer("chain2"), echoAnswer("chain3")}));
    EXPECT_EQ(host.view->evaluations.size(), 5u);
    EXPECT_FALSE(host.page.flushing);
}

TEST(CommandQueueTest, SignalDuringAFlushIsTakenUpByIt)
{
    TestHost host;
    bool signalled = false;
    host.page.onScript = [&](const std::string&) {
        if (!signalled) {
            signalled = true;
            host.page.queue(echoCommand("late"));
            host.queue.flushCommandQueue();  // ignored while the flush runs
        }
    };
    host.page.queue(echoCommand("first"));
    host.queue.flushCommandQueue();

    EXPECT_EQ(host.page.scripts, (std::vector<std::string>{echoAnswer("first"), echoAnswer("late")}));
    EXPECT_FALSE(host.queue.isFlushing());
    EXPECT_FALSE(host.page.flushing);
}

TEST(CommandQueueTest, ScriptsOutsideAFlushGoToThePageAtOnce)
{
    TestHost host;
    auto plugin = host.echo();
    plugin->writeJavascript("first();");
    EXPECT_EQ(host.view->evaluations, std::vector<std::string>{"first();"});
    plugin->writeJavascript("second();");
    EXPECT_EQ(host.view->evaluations.size(), 2u);
}

TEST(CommandQueueTest, QueueTextsThePageShouldNeverSendEndTheFlushAndClearTheFlag)
{
    const char* texts[] = {"", "garbage", "{}", "[1,null,{}]", R"(["not json"])", R"(["{\"className\":7}"])",
                           "[\"\xff\"]", "\"[]\""};
    for (const char* text : texts) {
        TestHost host;
        host.view->responder = [&](const std::string& statement) -> std::optional<std::string> {
            if (statement == CommandQueue::fetchAndClearWhenEmpty())
                return host.view->statements.size() <= 2 ? text : "[]";
            return std::nullopt;
        };
        host.queue.flushCommandQueue();
        EXPECT_FALSE(host.queue.isFlushing()) << text;
        EXPECT_EQ(host.view->statements.back() == CommandQueue::kClearFlushing ||
                      host.view->statements.back() == CommandQueue::fetchAndClearWhenEmpty(),
                  true)
            << text;
    }
}

TEST(CommandQueueTest, ABatchThatDoesNotParseStillEndsTheFlush)
{
    TestHost host;
    host.page.queue(echoCommand("A"));
    host.view->failNextEvaluation();
    host.queue.flushCommandQueue();
    // The batch's statements ran one by one, so the command was fetched and answered.
    EXPECT_EQ(host.page.scripts, std::vector<std::string>{echoAnswer("A")});
    EXPECT_FALSE(host.page.flushing);
    EXPECT_FALSE(host.queue.isFlushing());
}

TEST(CommandQueueTest, WithoutAPageLibraryTheFlagIsClearedSeparately)
{
    TestHost host;
    host.view->responder = nullptr;
    host.queue.flushCommandQueue();
    EXPECT_EQ(host.view->statements.back(), CommandQueue::kClearFlushing);
    EXPECT_FALSE(host.queue.isFlushing());
}

TEST(CommandQueueTest, ThousandQueuedCommandsTakeTwoEvaluations)
{
    TestHost host;
    for (int i = 0; i < 1000; ++i)
        host.page.queue(echoCommand("c" + std::to_string(i)));
    host.queue.flushCommandQueue();
    EXPECT_EQ(host.view->evaluations.size(), 2u);
    ASSERT_EQ(host.page.scripts.size(), 1000u);
    EXPECT_EQ(host.page.scripts[999], echoAnswer("c999"));
}

TEST(WebViewTest, BatchThatDoesNotParseRunsStatementByStatement)
{
    platform::sim::SimWebView view;
    view.answer("b", "B");
    view.failNextEvaluation();
    std::string value;
    view.evaluateStatements({"a", "b"}, [&](const platform::EvaluationResult& r) { value = r.value; });
    EXPECT_EQ(view.evaluations.size(), 3u);
    EXPECT_EQ(view.statements, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(value, "B");
}

TEST(WebViewTest, ABatchCountsItsStatementsAndCatchesWhatOneThrows)
{
    EXPECT_EQ(platform::composeScript({"only()"}), "only()");
    EXPECT_EQ(platform::composeScript({"a() // note", "b()"}),
              "try {\n"
              "\n;void (__zarvelBatchStep = 0);\n"
              "a() // note\n;void (__zarvelBatchStep = 1);\n"
              "b()\n"
              "} catch (e) { setTimeout(function() { throw e; }, 0); \"\\u0001zarvel-batch-threw:\" + __zarvelBatchStep; }\n");
}

// A page whose batches answer what the test says, one answer per evaluation.
class ScriptedPage : public platform::WebView {
public:
    std::vector<Script> scripts;
    std::deque<platform::EvaluationResult> answers;

protected:
    void runScript(const Script& script, Completion done) override
    {
        scripts.push_back(script);
        platform::EvaluationResult answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (done)
            done(answer);
    }
};

TEST(WebViewTest, StatementsAfterOneThatThrewRunOnceInABatchOfTheirOwn)
{
    ScriptedPage page;
    page.answers = {{true, "\x01zarvel-batch-threw:1"}, {true, "queue"}};
    platform::EvaluationResult last;
    page.evaluateStatements({"a()", "throws()", "c()", "fetch()"}, [&](const auto& r) { last = r; });
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts[1].statements, (std::vector<std::string>{"c()", "fetch()"}));
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.value, "queue");

    // When the last one threw, nothing is left and the batch failed, as that statement alone would.
    page.scripts.clear();
    page.answers = {{true, "\x01zarvel-batch-threw:1"}};
    page.evaluateStatements({"a()", "fetch()"}, [&](const auto& r) { last = r; });
    EXPECT_EQ(page.scripts.size(), 1u);
    EXPECT_FALSE(last.ok);
}

// A page that answers each evaluation only when the test says.
class DeferredPage : public platform::WebView {
public:
    void answerNext(platform::EvaluationResult result)
    {
        Completion done = std::move(pending.front());
        pending.pop_front();
        if (done)
            done(result);
    }

    std::vector<Script> scripts;
    std::deque<Completion> pending;

protected:
    void runScript(const Script& script, Completion done) override
    {
        scripts.push_back(script);
        pending.push_back(std::move(done));
    }
};

TEST(WebViewTest, WhatIsAskedForWhileABatchIsOutRunsAfterTheStatementsAThrowLeft)
{
    using Statements = std::vector<std::string>;
    DeferredPage page;
    std::vector<std::string> answers;
    page.evaluateStatements({"a()", "throws()", "c()", "fetch()"}, [&](const auto& r) { answers.push_back(r.value); });
    page.evaluate("event(1)");
    page.evaluateStatements({"event(2)", "event(3)"}, {});
    ASSERT_EQ(page.scripts.size(), 1u) << "later evaluations wait for the batch's answer";

    page.answerNext({true, "\x01zarvel-batch-threw:1"});
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts[1].statements, (Statements{"c()", "fetch()"}));

    page.answerNext({true, "queue"});
    ASSERT_EQ(page.scripts.size(), 4u);
    EXPECT_EQ(page.scripts[2].statements, Statements{"event(1)"});
    EXPECT_EQ(page.scripts[3].statements, (Statements{"event(2)", "event(3)"}));
    EXPECT_EQ(answers, Statements{"queue"});

    // The events' batch is out in turn.
    page.evaluate("event(4)");
    EXPECT_EQ(page.scripts.size(), 4u);
    page.answerNext({true, ""});
    page.answerNext({true, ""});
    ASSERT_EQ(page.scripts.size(), 5u);
    EXPECT_EQ(page.scripts[4].statements, Statements{"event(4)"});
}

}  // namespace
}  // namespace zarvel
