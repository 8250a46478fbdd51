/*
 * Routes each evaluation by the channel's mode: to the delivery, straight to the page, or into the
 * collected batch.
 */
#include "bridge/PageChannel.h"

namespace zarvel {

void PageChannel::evaluateStatements(std::vector<std::string> statements, Completion done)
{
    // Only scripts that need no answer, written outside collection, go to the delivery; one with a
    // completion goes to the page.
    if (!collecting_ && !done && delivery_) {
        delivery_(std::move(statements));
        return;
    }
    if (!collecting_) {
        page_->evaluateStatements(std::move(statements), std::move(done));
        return;
    }
    for (auto& statement : statements)
        collected_.push_back(std::move(statement));
    // A completion needs the page's answer now, so everything kept so far goes ahead of it in one
    // evaluation.
    if (done)
        page_->evaluateStatements(takeCollected(), std::move(done));
}

void PageChannel::runScript(const Script& script, Completion done)
{
    page_->evaluateStatements(script.statements, std::move(done));
}

}  // namespace zarvel
