#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bridge/InvokedUrlCommand.h"
#include "bridge/JsonReader.h"
#include "bridge/PageChannel.h"
#include "bridge/ZVCommandDelegate.h"
#include "platform/Log.h"

namespace zarvel {

// Drains the page's command queue when the page signals, and runs each command.
//
// A flush is a small state machine driven by the web view's completion callbacks, so it
// never blocks the main loop: set the page's flushing flag and fetch the queue; run the
// fetched commands in order; fetch again (sending the scripts the actions wrote in the
// same evaluation) until a fetch finds the queue empty. The fetch that finds it empty
// clears the flag in that same evaluation, so a command the page queues in between can
// never be stranded behind a flag left set.
class CommandQueue {
public:
    struct Options {
        // The embeddable host logs every command text it could not run.
        bool logFailedCommands = false;
    };

    // The statements the page runs.
    static constexpr const char* kSetFlushing = "Zarvel.commandQueueFlushing = true";
    static constexpr const char* kClearFlushing = "Zarvel.commandQueueFlushing = false";
    static constexpr const char* kFetch = "Zarvel.getAndClearQueuedCommands()";
    // The fetch, clearing the flag when it finds the queue empty.
    static const std::string& fetchAndClearWhenEmpty();

    CommandQueue(std::shared_ptr<PageChannel> channel, ZVCommandDelegate& executor, platform::Log& log,
                 Options options);
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // On a "zar" signal. A signal during a flush is taken up by that flush.
    void flushCommandQueue();
    bool isFlushing() const { return flushing_; }

    // Decodes one fetched queue text (a JSON array of command texts) and runs its
    // commands in order. Answers how many elements the queue held.
    size_t executeQueuedCommands(std::string_view queueText);
    // Runs the commands the page library posts, one text a line, in order (an empty text
    // holds none); see InvokedUrlCommand::commandFromPostedText.
    void executeCommandLines(std::string_view lines);

private:
    void fetch(std::vector<std::string> statements);
    void onFetched(const platform::EvaluationResult& result);
    void finishFlush(const std::string& lastQueueText);
    void runCommandText(std::string_view text);
    void runCommand(InvokedUrlCommand command, std::string_view text);

    std::shared_ptr<PageChannel> channel_;
    ZVCommandDelegate& executor_;
    platform::Log& log_;
    Options options_;
    bool flushing_ = false;
    bool signalledDuringFlush_ = false;
    JsonReader reader_;
    // Completions may outlive the queue; they check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zarvel
