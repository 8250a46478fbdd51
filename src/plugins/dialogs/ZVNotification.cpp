/*
 * Turns the page's alert, prompt and vibrate commands into native dialogs and device vibration.
 * Each dialog is built from the command's arguments and options, keeps the command's callback id
 * and is handed to the platform dialogs. When a button is pressed, the plugin, as the dialog's
 * delegate, writes a success callback to the page carrying the button's number counted from 1.
 */
#include "plugins/dialogs/ZVNotification.h"

#include <cmath>

#include "bridge/JsonText.h"
#include "bridge/PluginFactory.h"
#include "bridge/QueueAdditions.h"

namespace zarvel {

ZV_REGISTER_PLUGIN(ZVNotification);

namespace {

constexpr const char* kDefaultTitle = "Alert";
constexpr const char* kDefaultButtonLabel = "OK";

// A text option as it stands; another value as its JSON text. An absent option, and a null
// one (which a dialog could not show), take the default.
std::string textOption(const Value& options, const char* key, const char* defaultText)
{
    // Options that are not an object give every default.
    if (!options.is_object())
        return defaultText;
    auto stored = options.find(key);
    if (stored == options.end() || stored->is_null() || isAbsent(*stored))
        return defaultText;
    return stored->is_string() ? stored->get<std::string>() : toJsonText(*stored);
}

// Argument 1: a text as it stands, another value as its JSON text, nothing as no text.
std::string messageArgument(const Value& arguments)
{
    if (!arguments.is_array() || arguments.size() < 2 || arguments[1].is_null() || isAbsent(arguments[1]))
        return {};
    return arguments[1].is_string() ? arguments[1].get<std::string>() : toJsonText(arguments[1]);
}

// Every piece between commas, empty ones included: "A,,B" is three buttons.
std::vector<std::string> splitAtCommas(const std::string& label)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Example: "Yes,No" gives "Yes" and "No"; a label with no comma, or an empty label, gives a
    // single piece.
    for (size_t comma = label.find(','); comma != std::string::npos; comma = label.find(',', start)) {
        pieces.push_back(label.substr(start, comma - start));
        start = comma + 1;
    }
    pieces.push_back(label.substr(start));
    return pieces;
}

}  // namespace

const ZVPlugin::ActionTable& ZVNotification::actions() const
{
    static const ActionTable table = actionTable<ZVNotification>({
        {"alert:withDict:", &ZVNotification::alert},
        {"prompt:withDict:", &ZVNotification::prompt},
        {"vibrate:withDict:", &ZVNotification::vibrate},
    });
    return table;
}

std::shared_ptr<ZVAlertView> ZVNotification::makeAlertView(const Value& arguments, const Value& options,
                                                           bool singleButton)
{
    std::string title = textOption(options, "title", kDefaultTitle);
    std::string label = textOption(options, "buttonLabel", kDefaultButtonLabel);
    std::shared_ptr<ZVAlertView> alertView;
    // The whole label becomes the cancel button, index 0, which also stands for closing the dialog
    // any other way.
    if (singleButton) {
        alertView = std::make_shared<ZVAlertView>(std::move(title), messageArgument(arguments), this, label);
    } else {
        // No cancel button: the pieces become indices 0 onward, in label order.
        alertView = std::make_shared<ZVAlertView>(std::move(title), messageArgument(arguments), this);
        for (auto& piece : splitAtCommas(label))
            alertView->addButtonWithTitle(std::move(piece));
    }
    // Read in place: the id stays in the list.
    if (auto head = queueHead(arguments); head && head->is_string())
        alertView->callbackId = head->get<std::string>();
    // When the head of the list is missing or not text, the id stays empty and the button press is
    // never answered.
    return alertView;
}

void ZVNotification::alert(Value& arguments, Value& options)
{
    // The returned pointer is dropped at once; the answer handler set up by show keeps the dialog
    // alive.
    makeAlertView(arguments, options, false)->show(device().dialogs());
}

void ZVNotification::prompt(Value& arguments, Value& options)
{
    makeAlertView(arguments, options, true)->show(device().dialogs());
}

void ZVNotification::vibrate(Value& arguments, Value&)
{
    auto duration = kDefaultVibration;
    // Example: 250.4 gives 250 ms and 20000 is capped at 10000 ms, while 0.5, NaN, infinity or a
    // non-number leave the 500 ms default. Clamping to 1e9 first keeps llround within range.
    if (arguments.is_array() && arguments.size() > 1 && arguments[1].is_number()) {
        double asked = arguments[1].get<double>();
        if (std::isfinite(asked) && asked >= 1)
            duration = std::min(kLongestVibration, std::chrono::milliseconds(std::llround(std::min(asked, 1e9))));
    }
    device().dialogs().vibrate(duration);
}

void ZVNotification::alertView(ZVAlertView& alertView, int clickedButtonAtIndex)
{
    if (alertView.callbackId.empty())
        return;
    // Example: with buttons "OK,Cancel", pressing Cancel (index 1) answers 2.
    auto result = PluginResult::resultWithStatus(CommandStatus::Ok, static_cast<int32_t>(clickedButtonAtIndex + 1));
    writeJavascript(result.toSuccessCallbackString(alertView.callbackId));
}

}  // namespace zarvel
