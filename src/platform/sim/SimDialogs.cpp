/*
 * Backs the simulated dialogs. show logs each request as one JSON line, keeps it in the shown
 * history and pushes it with its handler onto a stack of open dialogs. answer pops the top entry,
 * checks the button index and calls the handler. The answered dialog is always the last one still
 * open.
 */
#include "platform/sim/SimDialogs.h"

#include <nlohmann/json.hpp>

namespace zarvel::platform::sim {

namespace {

// One line of JSON, so that texts with quotes or line breaks stay readable and parseable.
std::string describe(const DialogRequest& request)
{
    nlohmann::json record = {
        {"title", request.title},
        {"message", request.message},
        {"buttons", request.buttons},
    };
    // The text key is present only for prompts, so a plain alert logs just its title, message and
    // buttons.
    if (request.textField)
        record["text"] = *request.textField;
    // With no indentation the record stays on one line, and with ensure_ascii off non-ASCII text
    // is kept as is. Invalid UTF-8 is replaced rather than throwing.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void SimDialogs::show(DialogRequest request, AnswerHandler answered)
{
    log_().write("Dialog shown: " + describe(request));
    shown.push_back(request);
    open_.push_back({std::move(request), std::move(answered)});
}

void SimDialogs::vibrate(std::chrono::milliseconds duration)
{
    log_().write("Vibrate: " + std::to_string(duration.count()) + " ms");
    vibrations.push_back(duration);
}

std::optional<std::string> SimDialogs::answer(int button, std::optional<std::string> text)
{
    if (open_.empty())
        return std::string("no dialog is open");
    const auto& buttons = open_.back().request.buttons;
    // button is an index into the top dialog's buttons. With two buttons, 0 and 1 pass, while -1
    // and 2 return the message and leave the dialog open.
    if (button < 0 || static_cast<size_t>(button) >= buttons.size())
        return "the dialog on top has no button " + std::to_string(button) + " (it has " +
               std::to_string(buttons.size()) + ")";
    // Closed before its handler runs: the handler may well open the next dialog.
    Open closing = std::move(open_.back());
    open_.pop_back();
    // The answer's text falls back to the prompt's initial text, then to empty. A prompt opened
    // with "abc" and answered without text gives "abc"; an alert gives "".
    DialogAnswer answer{button, text.value_or(closing.request.textField.value_or(""))};
    log_().write("Dialog answered: button " + std::to_string(button));
    if (closing.answered)
        closing.answered(answer);
    return std::nullopt;
}

}  // namespace zarvel::platform::sim
