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

// The commands as the page library posts them, one text a line.
std::string queueText(const std::vector<std::string>& commands)
{
    std::string lines;
    for (const auto& command : commands)
        lines += (lines.empty() ? "" : "\n") + command;
    return lines;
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

// A callback answer as a unit carries it.
Value answer(const std::string& id, bool success, int status, Value message, std::optional<std::string> cast = {})
{
    Value entry = {id, success ? 1 : 0, status, 0, std::move(message)};
    if (cast)
        entry.push_back(*cast);
    return entry;
}

// A unit's parts: [seq, page, entry...].
Value unitSeq(const std::string& text)
{
    return Value::parse(text)[0];
}

Value unitEntries(const std::string& text)
{
    auto unit = Value::parse(text);
    return Value(unit.begin() + 2, unit.end());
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
        0,
        nullptr,  // a reply reaches only the document that posted
        answer("A", true, 1, {1, "x"}),
        laterScript,
        answer("C", false, 6, {7}, "castIt"),
        answer("D", false, 9, "Incorrect no. of arguments for plugin: was 0, expected 2"),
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
    EXPECT_EQ(unitSeq(*host.post("P1", {call("echo", {"A"})}).reply), 0);
    host.echo()->writeJavascript("pushed(1);");
    host.channel->evaluateStatements({"pushed(2);", "pushed(3);"}, {});
    EXPECT_EQ(unitSeq(*host.post("P1", {call("echo", {"B"})}).reply), 3);
    host.channel->evaluate("pushed(4);");

    std::vector<std::string> plain;
    auto units = host.sentUnits(&plain);
    EXPECT_EQ(plain, std::vector<std::string>{"before();"});
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], (Value{1, "P1", "pushed(1);"}));
    EXPECT_EQ(units[1], (Value{2, "P1", "pushed(2);", "pushed(3);"}));
    EXPECT_EQ(units[2][0], 4);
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
    EXPECT_EQ(unitSeq(*fresh.reply), 0);
    EXPECT_EQ(unitEntries(*fresh.reply).size(), 1u);
    host.echo()->writeJavascript("pushed();");
    ASSERT_EQ(host.sentUnits().size(), 1u);
    EXPECT_EQ(host.sentUnits()[0], (Value{1, "NEW", "pushed();"}));
    std::vector<std::string> plain;
    host.sentUnits(&plain);
    EXPECT_EQ(plain, std::vector<std::string>{"DeviceInfo = {};"});
}

TEST(PostTransportTest, EachLineIsOneCommandAndALineThatDoesNotReadStopsNothingAfterIt)
{
    const std::pair<std::vector<std::string>, size_t> cases[] = {
        {{}, 0},
        {{"not json", "{}", "[1,2]", ""}, 0},
        {{"not json", call("echo", {"A"}), "{\"className\":", call("echo", {"B", "two\nlines"})}, 2},
    };
    for (const auto& [lines, ran] : cases) {
        SCOPED_TRACE(queueText(lines));
        PostHost host;
        auto settled = host.post("P", lines);
        ASSERT_TRUE(settled.reply);
        EXPECT_EQ(unitEntries(*settled.reply).size(), ran);
        EXPECT_EQ(host.echo()->calls.size(), ran);
    }
}

TEST(PostTransportTest, PageTokensAndIdsThatNeedEscapingStayData)
{
    PostHost host;
    const std::string hostile = "x\"}]},{\"script\":\"evil()\"}\u2028'\\";
    auto settled = host.post(hostile, {call("echo", {hostile})});
    auto entries = unitEntries(*settled.reply);
    ASSERT_EQ(entries.size(), 1u);
    // An id that the answer script had to escape goes as the script itself.
    EXPECT_EQ(entries[0],
              PluginResult::resultWithStatus(CommandStatus::Ok, Value::array()).toSuccessCallbackString(hostile));
    host.echo()->writeJavascript("pushed();");
    ASSERT_EQ(host.sentUnits().size(), 1u);
    EXPECT_EQ(host.sentUnits()[0][1], hostile);
}

}  // namespace
}  // namespace zarvel
