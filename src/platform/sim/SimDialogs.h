#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Log.h"

namespace zarvel::platform::sim {

// Dialogs no one sees: each one shown is recorded and written to the log, and stays open
// until the test (or a scripted event) presses one of its buttons. Vibrations are recorded
// and logged too, so that a run shows what the user would have seen and felt.
class SimDialogs : public Dialogs {
public:
    // The log is asked for each line, since the device's log may be replaced.
    explicit SimDialogs(std::function<Log&()> log) : log_(std::move(log)) {}

    void show(DialogRequest request, AnswerHandler answered) override;
    void vibrate(std::chrono::milliseconds duration) override;

    // Presses a button of the dialog on top (the last shown of those still open), as a
    // user would; a prompt's field holds `text`, or its first text when none is given.
    // Answers what went wrong (no open dialog, no such button), or nothing.
    std::optional<std::string> answer(int button, std::optional<std::string> text = std::nullopt);

    size_t openCount() const { return open_.size(); }
    const DialogRequest* top() const { return open_.empty() ? nullptr : &open_.back().request; }

    // Everything shown and felt, in order.
    std::vector<DialogRequest> shown;
    std::vector<std::chrono::milliseconds> vibrations;

private:
    struct Open {
        DialogRequest request;
        AnswerHandler answered;
    };

    std::function<Log&()> log_;
    std::vector<Open> open_;
};

}  // namespace zarvel::platform::sim
