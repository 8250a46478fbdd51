#include "platform/WebView.h"

#include <string_view>

namespace zarvel::platform {

namespace {

constexpr std::string_view kDeferOpen = "setTimeout(function() { ";
constexpr std::string_view kDeferClose = "; }, 0);";

}  // namespace

std::string deferToTimer(std::string_view statement)
{
    std::string text;
    text.reserve(kDeferOpen.size() + statement.size() + kDeferClose.size());
    text += kDeferOpen;
    text += statement;
    text += kDeferClose;
    return text;
}

bool isDeferredToTimer(std::string_view statement)
{
    return statement.size() >= kDeferOpen.size() + kDeferClose.size() && statement.starts_with(kDeferOpen) &&
           statement.ends_with(kDeferClose);
}

std::string composeScript(const std::vector<std::string>& statements)
{
    if (statements.size() == 1)
        return statements.front();

    static constexpr std::string_view kOpen = "try {\n";
    static constexpr std::string_view kClose = "\n} catch (e) { setTimeout(function() { throw e; }, 0); }\n";
    size_t length = 0;
    for (const auto& statement : statements)
        length += kOpen.size() + statement.size() + kClose.size();
    std::string script;
    script.reserve(length);
    for (const auto& statement : statements) {
        if (isDeferredToTimer(statement)) {
            script += statement;
            script += '\n';
            continue;
        }
        // The line feed ends a trailing line comment of the statement; the rethrow from a
        // timer keeps the exception visible in the page's console.
        script += kOpen;
        script += statement;
        script += kClose;
    }
    return script;
}

void WebView::evaluateStatements(std::vector<std::string> statements, Completion done)
{
    if (statements.size() < 2) {
        Script single;
        if (!statements.empty())
            single.text = statements.front();
        single.statements = std::move(statements);
        runScript(single, std::move(done));
        return;
    }
    // Every statement of a batch is guarded, so the batch fails as a whole only when its
    // text does not parse, and then none of it ran: running the statements one by one
    // gives each the outcome it would have had alone. Evaluations asked for while the
    // batch was in flight may run before the replayed statements.
    auto script = std::make_shared<Script>();
    script->text = composeScript(statements);
    script->statements = std::move(statements);
    runScript(*script, [this, script, done = std::move(done)](const EvaluationResult& result) mutable {
        if (result.ok) {
            if (done)
                done(result);
            return;
        }
        auto batch = std::shared_ptr<std::vector<std::string>>(script, &script->statements);
        runOneByOne(std::move(batch), 0, std::move(done));
    });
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
