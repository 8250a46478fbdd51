#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarvel::platform {

// A message dialog as the user sees it. Buttons are numbered from 0 in the order given.
struct DialogRequest {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    // The button that closing the dialog without a button (Escape, the window's close
    // button) stands for. Without one the dialog only closes through a button.
    std::optional<int> cancelButton;
    // A text field holding this text at first (the page's own prompt()); none shows no field.
    std::optional<std::string> textField;
};

// How the user closed a dialog: the button's number and, with a text field, its text.
struct DialogAnswer {
    int button = 0;
    std::string text;
};

// Native dialogs over the app's window, and the device's vibrator.
class Dialogs {
public:
    using AnswerHandler = std::function<void(const DialogAnswer& answer)>;

    virtual ~Dialogs() = default;

    // Shows the dialog modal to the app's window and returns at once; `answered` runs once,
    // on the main thread, when the dialog closes. Several dialogs may be open at a time.
    virtual void show(DialogRequest request, AnswerHandler answered) = 0;

    // Vibrates for about that long. A device without a vibrator, or without the service
    // that drives it, does nothing.
    virtual void vibrate(std::chrono::milliseconds duration) = 0;
};

}  // namespace zarvel::platform
