#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarvel::platform {

// What the page answered to an evaluation: the completion value of its last statement
// as text (empty when the value is undefined or null), or a failure when the script did
// not run to its end.
struct EvaluationResult {
    bool ok = true;
    std::string value;
};

// The one web view whose page the bridge talks to.
//
// Evaluations never block: they are queued and run in the page in the order they were
// asked for, and whoever needs the page's answer gets it from the completion callback.
// An evaluation may consist of several statements; the page runs them in order as one
// script, so that a batch costs one round trip instead of one per statement.
class WebView {
public:
    using Completion = std::function<void(const EvaluationResult&)>;

    // One evaluation as the page gets it: the text, and the statements it was made of.
    struct Script {
        std::string text;
        std::vector<std::string> statements;
    };

    virtual ~WebView() = default;

    // Runs the statements in order as one evaluation; the result is that of the last
    // statement. Each statement behaves as if it had been evaluated on its own: one that
    // throws does not keep the later ones from running, and one that does not even parse
    // (which would sink the whole script) makes the statements run one by one instead.
    // Decorators (the bridge's batching) override this; backends implement runScript.
    virtual void evaluateStatements(std::vector<std::string> statements, Completion done);

    void evaluate(std::string script, Completion done = {})
    {
        evaluateStatements(std::vector<std::string>{std::move(script)}, std::move(done));
    }

    // Calls a fixed function body in the page with one argument, `text`, and no `this`. The
    // page compiles a body once however often it is called, so a text handed over this way
    // is data the page reads, never fresh script it must compile. Runs in order with the
    // evaluations. Backends with such a call override this; the default evaluates the body
    // with the text as a string literal.
    virtual void callWithText(const std::string& body, const std::string& text, Completion done = {});

    // The "User-Agent" header the page's own requests carry, so that requests made for the
    // page can carry the same; none when the view cannot tell.
    virtual std::optional<std::string> userAgent() const { return std::nullopt; }

protected:
    // Backend work: run the script's text in the page and report its completion value.
    virtual void runScript(const Script& script, Completion done) = 0;

private:
    struct Held {
        std::vector<std::string> statements;
        Completion done;
    };

    void run(std::vector<std::string> statements, Completion done);
    void continueAfterThrow(std::shared_ptr<Script> script, size_t thrown, Completion done);
    void runOneByOne(std::shared_ptr<std::vector<std::string>> statements, size_t next,
                     Completion done);
    // Sends what waited for the batch, in order, until one of them is a batch again.
    void releaseHeld();

    // A batch is in the page and its answer has not come back.
    bool batchOut_ = false;
    std::deque<Held> held_;
};

// Joins statements into the text of one script. With more than one statement the script
// notes how far it got and catches what a statement throws (a page callback that throws,
// say): the exception is reported by the page, and the script's value tells which
// statement threw, so that the ones after it can still run. The script's value is
// otherwise the last statement's, as if it had run alone. One guard for the whole batch
// rather than one per statement: the page compiles a try block per statement slowly, and
// a pass answering a thousand callbacks is one batch.
std::string composeScript(const std::vector<std::string>& statements);

// A JavaScript string literal, in double quotes, that reads back as the UTF-8 `text`.
std::string javascriptStringLiteral(const std::string& text);

}  // namespace zarvel::platform
