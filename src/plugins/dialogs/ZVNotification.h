#pragma once

#include <chrono>
#include <string>

#include "bridge/ZVPlugin.h"
#include "plugins/dialogs/ZVAlertView.h"

namespace zarvel {

// Native dialogs and vibration for the page. The page's alert and confirm arrive as
// `alert` (buttons from a comma-separated label), a single-button notice as `prompt`; each
// dialog answers the button pressed, numbered from 1, to the callback id of the command
// that opened it. Several dialogs may be open at once; the plugin keeps none of them.
class ZVNotification : public ZVPlugin, public ZVAlertViewDelegate {
public:
    using ZVPlugin::ZVPlugin;

    // How long the device vibrates when the page names no duration, and the longest it
    // vibrates whatever the page asks.
    static constexpr std::chrono::milliseconds kDefaultVibration{500};
    static constexpr std::chrono::milliseconds kLongestVibration{10000};

    // Argument 1 is the message; options "title" (default "Alert") and "buttonLabel"
    // (default "OK"), split at every "," into the buttons, untrimmed.
    void alert(Value& arguments, Value& options);
    // Like alert, with the whole label as the one button, so the answer is always 1.
    void prompt(Value& arguments, Value& options);
    // Argument 1, when a positive number, is the duration in milliseconds. No answer.
    void vibrate(Value& arguments, Value& options);

    // ZVAlertViewDelegate: answers the dialog's callback id with the button's number.
    void alertView(ZVAlertView& alertView, int clickedButtonAtIndex) override;

protected:
    const ActionTable& actions() const override;

private:
    std::shared_ptr<ZVAlertView> makeAlertView(const Value& arguments, const Value& options, bool singleButton);
};

}  // namespace zarvel
