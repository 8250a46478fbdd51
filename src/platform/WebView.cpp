#include "platform/WebView.h"

#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>

namespace zarvel::platform {

namespace {

// The page-side variable that counts the statements of a batch that have run, and what the
// batch answers when one of them threw.
constexpr std::string_view kStepVariable = "__zarvelBatchStep";
constexpr std::string_view kThrewMarker = "\x01zarvel-batch-threw:";

// Which statement of a batch threw, when the page answered that one did.
std::optional<size_t> thrownStatement(const EvaluationResult& result, size_t statementCount)
{
    if (!result.ok || !std::string_view(result.value).starts_with(kThrewMarker))
        return std::nullopt;
    std::string_view digits = std::string_view(result.value).substr(kThrewMarker.size());
    size_t index = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size() || index >= statementCount)
        return std::nullopt;
    return index;
}

// "\n;void (__zarvelBatchStep = N);\n": the statements before it have run.
constexpr std::string_view kStepOpen = "\n;void (";
constexpr std::string_view kStepAssign = " = ";
constexpr std::string_view kStepClose = ");\n";
constexpr size_t kDigits = 20;
constexpr size_t kStepSize = kStepOpen.size() + kStepVariable.size() + kStepAssign.size() + kStepClose.size();

void appendStep(std::string& script, size_t step)
{
    char digits[kDigits];
    auto end = std::to_chars(digits, digits + kDigits, step).ptr;
    script.append(kStepOpen).append(kStepVariable).append(kStepAssign);
    script.append(digits, end).append(kStepClose);
}

}  // namespace

std::string composeScript(const std::vector<std::string>& statements)
{
    if (statements.size() == 1)
        return statements.front();

    // Line feeds end a trailing line comment of a statement. "void (…)" keeps the count out
    // of the completion value, so an empty last statement leaves the script's value undefined
    // as it would alone. The rethrow from a timer keeps the exception in the page's console.
    constexpr std::string_view kHead = "try {\n";
    constexpr std::string_view kTail =
        "\n} catch (e) { setTimeout(function() { throw e; }, 0); \"\\u0001zarvel-batch-threw:\" + ";
    constexpr std::string_view kEnd = "; }\n";
    size_t length = kHead.size() + kTail.size() + kStepVariable.size() + kEnd.size();
    for (const auto& statement : statements)
        length += statement.size() + kStepSize + kDigits;
    std::string script;
    script.reserve(length);
    script.append(kHead);
    appendStep(script, 0);
    for (size_t index = 0; index < statements.size(); ++index) {
        script.append(statements[index]);
        if (index + 1 < statements.size())
            appendStep(script, index + 1);
    }
    script.append(kTail).append(kStepVariable).append(kEnd);
    return script;
}

std::string javascriptStringLiteral(const std::string& text)
{
    std::string literal;
    literal.reserve(text.size() + text.size() / 8 + 2);
    literal += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            literal += "\\u00";
            literal += kHex[c >> 4];
            literal += kHex[c & 0xf];
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
            // U+2028 and U+2029 end a line inside a string literal in older engines.
            literal += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            literal += static_cast<char>(c);
        }
    }
    literal += '"';
    return literal;
}

void WebView::callWithText(const std::string& body, const std::string& text, Completion done)
{
    evaluate("(function (text) {\n" + body + "\n}).call(undefined, " + javascriptStringLiteral(text) + ")",
             std::move(done));
}

void WebView::evaluateStatements(std::vector<std::string> statements, Completion done)
{
    // While a batch is out, what comes after it waits: should one of its statements throw,
    // the statements after that one still go to the page before anything asked for later.
    if (batchOut_ || !held_.empty()) {
        held_.push_back({std::move(statements), std::move(done)});
        return;
    }
    run(std::move(statements), std::move(done));
}

void WebView::run(std::vector<std::string> statements, Completion done)
{
    if (statements.size() < 2) {
        Script single;
        if (!statements.empty())
            single.text = statements.front();
        single.statements = std::move(statements);
        runScript(single, std::move(done));
        return;
    }
    // The batch is guarded, so it fails as a whole only when its text does not parse, and
    // then none of it ran: running the statements one by one gives each the outcome it
    // would have had alone. When a statement throws, the ones after it go in a batch of
    // their own.
    batchOut_ = true;
    auto script = std::make_shared<Script>();
    script->text = composeScript(statements);
    script->statements = std::move(statements);
    runScript(*script, [this, script, done = std::move(done)](const EvaluationResult& result) mutable {
        if (auto thrown = thrownStatement(result, script->statements.size())) {
            continueAfterThrow(std::move(script), *thrown, std::move(done));
            return;
        }
        if (result.ok) {
            releaseHeld();
            if (done)
                done(result);
            return;
        }
        auto batch = std::shared_ptr<std::vector<std::string>>(script, &script->statements);
        runOneByOne(std::move(batch), 0, std::move(done));
        releaseHeld();
    });
}

void WebView::releaseHeld()
{
    batchOut_ = false;
    while (!batchOut_ && !held_.empty()) {
        Held next = std::move(held_.front());
        held_.pop_front();
        run(std::move(next.statements), std::move(next.done));
    }
}

void WebView::continueAfterThrow(std::shared_ptr<Script> script, size_t thrown, Completion done)
{
    // The statements before the one that threw have run; the ones after it have not.
    if (thrown + 1 == script->statements.size()) {
        releaseHeld();
        if (done)
            done(EvaluationResult{false, {}});
        return;
    }
    std::vector<std::string> rest(std::make_move_iterator(script->statements.begin() + thrown + 1),
                                  std::make_move_iterator(script->statements.end()));
    bool stillABatch = rest.size() > 1;
    run(std::move(rest), std::move(done));
    if (!stillABatch)
        releaseHeld();
}

void WebView::runOneByOne(std::shared_ptr<std::vector<std::string>> statements, size_t next,
                          Completion done)
{
    Script single{(*statements)[next], {(*statements)[next]}};
    if (next + 1 == statements->size()) {
        runScript(single, std::move(done));
        return;
    }
    runScript(single, {});
    runOneByOne(std::move(statements), next + 1, std::move(done));
}

}  // namespace zarvel::platform
