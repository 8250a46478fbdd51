#include "bridge/CommandQueue.h"

#include "bridge/Format.h"
#include "bridge/InvokedUrlCommand.h"
#include "bridge/JsonText.h"

namespace zarvel {

const std::string& CommandQueue::fetchAndClearWhenEmpty()
{
    static const std::string statement =
        std::string("(function (queue) { if (queue === '[]') { ") + kClearFlushing + "; } return queue; })(" +
        kFetch + ")";
    return statement;
}

CommandQueue::CommandQueue(std::shared_ptr<PageChannel> channel, ZVCommandDelegate& executor, platform::Log& log,
                           Options options)
    : channel_(std::move(channel)), executor_(executor), log_(log), options_(options)
{
}

CommandQueue::~CommandQueue()
{
    *alive_ = false;
}

void CommandQueue::flushCommandQueue()
{
    if (flushing_) {
        signalledDuringFlush_ = true;
        return;
    }
    flushing_ = true;
    fetch({kSetFlushing});
}

void CommandQueue::fetch(std::vector<std::string> statements)
{
    for (auto& script : channel_->takeCollected())
        statements.push_back(std::move(script));
    statements.push_back(fetchAndClearWhenEmpty());
    std::weak_ptr<bool> alive = alive_;
    channel_->page().evaluateStatements(std::move(statements), [this, alive](const platform::EvaluationResult& result) {
        auto stillAlive = alive.lock();
        if (stillAlive && *stillAlive)
            onFetched(result);
    });
}

void CommandQueue::onFetched(const platform::EvaluationResult& result)
{
    std::string queueText = result.ok ? result.value : std::string();
    if (executeQueuedCommands(queueText) > 0) {
        fetch({});
        return;
    }
    finishFlush(queueText);
}

void CommandQueue::finishFlush(const std::string& lastQueueText)
{
    // The empty fetch cleared the flag itself; any other empty answer (no page library,
    // a broken queue text) did not, and the page would never signal again.
    if (lastQueueText != "[]")
        channel_->page().evaluate(kClearFlushing);
    flushing_ = false;
    if (signalledDuringFlush_) {
        signalledDuringFlush_ = false;
        flushCommandQueue();
    }
}

size_t CommandQueue::executeQueuedCommands(std::string_view queueText)
{
    // The page library always sends a list of strings; read that form directly.
    if (auto texts = reader_.readStringList(queueText)) {
        channel_->startCollecting();
        for (const auto& text : *texts)
            runCommandText(text);
        channel_->stopCollecting();
        return texts->size();
    }

    auto queue = reader_.read(queueText);
    if (!queue || !queue->is_array())
        return 0;

    channel_->startCollecting();
    for (const auto& element : *queue) {
        if (element.is_string())
            runCommandText(element.get_ref<const std::string&>());
        else
            log_.write(formatText("FAILED pluginJSON = %@", {toJsonText(element)}));
    }
    channel_->stopCollecting();
    return queue->size();
}

void CommandQueue::executeCommandLines(std::string_view lines)
{
    if (lines.empty())
        return;
    channel_->startCollecting();
    size_t start = 0;
    while (true) {
        size_t end = lines.find('\n', start);
        auto line = lines.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        runCommand(InvokedUrlCommand::commandFromPostedText(line, reader_), line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    channel_->stopCollecting();
}

void CommandQueue::runCommandText(std::string_view text)
{
    runCommand(InvokedUrlCommand::commandFromText(text, reader_), text);
}

void CommandQueue::runCommand(InvokedUrlCommand command, std::string_view text)
{
    bool ran = executor_.execute(command);
    // A command that names no plugin or action (its text did not decode, say a lone
    // surrogate in it) is logged by either host: the dispatcher has nothing to log it by.
    bool nameless = command.className().empty() || command.methodName().empty();
    if (!ran && (options_.logFailedCommands || nameless))
        log_.write(formatText("FAILED pluginJSON = %@", {text}));
}

}  // namespace zarvel
