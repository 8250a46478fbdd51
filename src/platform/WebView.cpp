#include "platform/WebView.h"

namespace zarvel::platform {

std::string composeScript(const std::vector<std::string>& statements)
{
    if (statements.size() == 1)
        return statements.front();

    std::string script;
    for (const auto& statement : statements) {
        // The line feed ends a trailing line comment of the statement; the rethrow from a
        // timer keeps the exception visible in the page's console.
        script += "try {\n";
        script += statement;
        script += "\n} catch (e) { setTimeout(function() { throw e; }, 0); }\n";
    }
    return script;
}

void WebView::evaluateStatements(std::vector<std::string> statements, Completion done)
{
    Script script{composeScript(statements), std::move(statements)};
    if (script.statements.size() < 2) {
        runScript(script, std::move(done));
        return;
    }
    // Every statement of a batch is guarded, so the batch fails as a whole only when its
    // text does not parse, and then none of it ran: running the statements one by one
    // gives each the outcome it would have had alone. Evaluations asked for while the
    // batch was in flight may run before the replayed statements.
    auto batch = std::make_shared<std::vector<std::string>>(script.statements);
    runScript(script, [this, batch, done = std::move(done)](const EvaluationResult& result) mutable {
        if (result.ok) {
            if (done)
                done(result);
            return;
        }
        runOneByOne(batch, 0, std::move(done));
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
