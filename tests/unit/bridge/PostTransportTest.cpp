#include <gtest/gtest.h>

#include "bridge/PostTransport.h"
#include "support/BridgeFixture.h"

namespace zarvel {
namespace {

using testing::commandText;
using testing::TestHost;

// What the page's promise was settled with.
struct Settled {
    std::optional<std::string> reply;
    std::optional<std::string> failure;
    int times = 0;
};

class RecordingReply : public platform::PostReply {
public:
    explicit RecordingReply(Settled& settled) : settled_(settled) {}
    void reply(std::string text) override
    {
        settled_.reply = std::move(text);
        ++settled_.times;
    }
    void fail(std::string message) override
    {
        settled_.failure = std::move(message);
        ++settled_.times;
    }

private:
    Settled& settled_;
};

std::string queueText(const std::vector<std::string>& commands)
{
    return toJsonText(Value(commands));
}

std::string call(const std::string& action, Value arguments)
{
    return commandText("com.test.echo", action, std::move(arguments));
}

struct PostHost : TestHost {
    PostTransport transport{channel, queue};

    Settled post(const std::string& page, const std::vector<std::string>& commands)
    {
        Settled settled;
        transport.pageDidPost({page, queueText(commands)}, std::make_unique<RecordingReply>(settled));
        return settled;
    }

    // The units handed to the page's receiving function outside a reply, read back from the
    // evaluations of the simulated view; evaluations of anything else stay in `plain`.
    std::vector<Value> sentUnits(std::vector<std::string>* plain = nullptr) const
    {
        const std::string head =
            std::string("(function (text) {\n") + PostTransport::kReceiveBody + "\n}).call(undefined, ";
        std::vector<Value> units;
        for (const auto& evaluation : view->evaluations) {
            if (evaluation.starts_with(head)) {
                // The text goes over as a string literal that is also a JSON string.
                auto literal = evaluation.substr(head.size(), evaluation.size() - head.size() - 1);
                units.push_back(Value::parse(Value::parse(literal).get<std::string>()));
            } else if (plain) {
                plain->push_back(evaluation);
            }
        }
        return units;
    }
};

Value resultJson(int status, Value message)
{
    return Value{{"status", status}, {"message", std::move(message)}, {"keepCallback", false}};
}

TEST(PostTransportTest, APostRunsItsCommandsInOrderAndRepliesWithAnswersAsDataAndScriptsInPlace)
{
    PostHost host;
    auto settled = host.post("P1", {call("echo", {"A", 1, "x"}), call("later", {"B"}), call("silent", {"S"}),
                                    call("castError", {"C", 7}), call("needsTwo", {"D"})});

    ASSERT_EQ(settled.times, 1);
    ASSERT_TRUE(settled.reply);
    const auto laterScript = "setTimeout(function() { " +
                             PluginResult::resultWithStatus(CommandStatus::Ok).toSuccessCallbackString("B") +
                             "; }, 0);";
    const Value expected = {
        {"page", "P1"},
        {"seq", 0},
        {"entries",
         {
             {{"callback", "A"}, {"success", true}, {"result", resultJson(1, {1, "x"})}},
             {{"script", laterScript}},
             {{"callback", "C"}, {"success", false}, {"cast", "castIt"}, {"result", resultJson(6, {7})}},
             {{"callback", "D"},
              {"success", false},
              {"result", resultJson(9, "Incorrect no. of arguments for plugin: was 0, expected 2")}},
         }},
    };
    EXPECT_EQ(Value::parse(*settled.reply), expected);
    EXPECT_TRUE(host.view->evaluations.empty()) << "the reply carries every answer";
    std::vector<std::string> ran;
    for (const auto& c : host.echo()->calls)
        ran.push_back(c.action);
    EXPECT_EQ(ran, (std::vector<std::string>{"echo", "later", "silent", "castError"}));
}

TEST(PostTransportTest, ScriptsWrittenOutsideAPostAreUnitsNumberedWithTheReplies)
{
    PostHost host;
    host.channel->evaluate("before();");  // no page has posted: straight to the page
    EXPECT_EQ(Value::parse(*host.post("P1", {call("echo", {"A"})}).reply)["seq"], 0);
    host.echo()->writeJavascript("pushed(1);");
    host.channel->evaluateStatements({"pushed(2);", "pushed(3);"}, {});
    EXPECT_EQ(Value::parse(*host.post("P1", {call("echo", {"B"})}).reply)["seq"], 3);
    host.channel->evaluate("pushed(4);");

    std::vector<std::string> plain;
    auto units = host.sentUnits(&plain);
    EXPECT_EQ(plain, std::vector<std::string>{"before();"});
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], (Value{{"page", "P1"}, {"seq", 1}, {"entries", {{{"script", "pushed(1);"}}}}}));
    EXPECT_EQ(units[1]["seq"], 2);
    EXPECT_EQ(units[1]["entries"], Value::parse(R"([{"script":"pushed(2);"},{"script":"pushed(3);"}])"));
    EXPECT_EQ(units[2]["seq"], 4);
}

TEST(PostTransportTest, AnEvaluationThatNeedsThePagesAnswerStillGoesStraightToThePage)
{
    PostHost host;
    host.post("P1", {});
    std::optional<std::string> answered;
    host.view->answer("question()", "42");
    host.channel->evaluate("question()", [&](const platform::EvaluationResult& r) { answered = r.value; });
    EXPECT_EQ(answered, "42");
    EXPECT_TRUE(host.sentUnits().empty());
}

TEST(PostTransportTest, AfterANewDocumentCommitsTheOldDocumentsAnswersGoNowhere)
{
    PostHost host;
    host.post("OLD", {call("echo", {"A"})});
    host.transport.pageDidCommit();
    host.channel->evaluate("DeviceInfo = {};");  // the new document has not posted yet

    // A post the old document sent before it went: its commands still run, its answers are dropped.
    auto late = host.post("OLD", {call("echo", {"B"})});
    EXPECT_EQ(late.reply, std::nullopt);
    EXPECT_EQ(late.failure, PostTransport::kGoneMessage);
    EXPECT_EQ(host.echo()->calls.size(), 2u);

    // The new document numbers its units from the start.
    auto fresh = host.post("NEW", {call("echo", {"C"})});
    EXPECT_EQ(Value::parse(*fresh.reply)["page"], "NEW");
    EXPECT_EQ(Value::parse(*fresh.reply)["seq"], 0);
    EXPECT_EQ(Value::parse(*fresh.reply)["entries"].size(), 1u);
    std::vector<std::string> plain;
    EXPECT_TRUE(host.sentUnits(&plain).empty());
    EXPECT_EQ(plain, std::vector<std::string>{"DeviceInfo = {};"});
}

TEST(PostTransportTest, AQueueTextThatDoesNotReadRunsNothingAndRepliesAnEmptyUnit)
{
    for (std::string text : {"", "not json", "{}", "[1,2]"}) {
        SCOPED_TRACE(text);
        PostHost host;
        Settled settled;
        host.transport.pageDidPost({"P", text}, std::make_unique<RecordingReply>(settled));
        ASSERT_TRUE(settled.reply);
        EXPECT_EQ(Value::parse(*settled.reply)["entries"], Value::array());
        EXPECT_TRUE(host.echo()->calls.empty());
    }
}

TEST(PostTransportTest, PageTokensAndIdsThatNeedEscapingStayData)
{
    PostHost host;
    const std::string hostile = "x\"}]},{\"script\":\"evil()\"}\u2028'\\";
    auto settled = host.post(hostile, {call("echo", {hostile})});
    auto unit = Value::parse(*settled.reply);
    EXPECT_EQ(unit["page"], hostile);
    ASSERT_EQ(unit["entries"].size(), 1u);
    // An id that the answer script had to escape goes as the script itself.
    EXPECT_EQ(unit["entries"][0]["script"],
              PluginResult::resultWithStatus(CommandStatus::Ok, Value::array()).toSuccessCallbackString(hostile));
}

}  // namespace
}  // namespace zarvel
