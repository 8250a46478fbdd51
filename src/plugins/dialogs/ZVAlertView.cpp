/*
 * Builds the button list for a native dialog and shows it through the platform dialogs. When the
 * dialog closes, it reports the pressed button's index to a delegate reached through a weak
 * handle, so a delegate destroyed meanwhile is simply not told.
 */
#include "plugins/dialogs/ZVAlertView.h"

namespace zarvel {

ZVAlertView::ZVAlertView(std::string title, std::string message, ZVAlertViewDelegate* delegate,
                         std::optional<std::string> cancelButtonTitle)
    : title_(std::move(title)), message_(std::move(message))
{
    // A null delegate leaves the handle empty, so no one hears the button.
    if (delegate)
        delegate_ = delegate->weakDelegate();
    if (cancelButtonTitle) {
        buttons_.push_back(std::move(*cancelButtonTitle));
        hasCancelButton_ = true;
    }
}

int ZVAlertView::addButtonWithTitle(std::string title)
{
    buttons_.push_back(std::move(title));
    // The cancel button counts here: with one, the first added button is index 1.
    return static_cast<int>(buttons_.size()) - 1;
}

// shared_from_this needs the view to be owned by a shared_ptr already, as make_shared gives.
void ZVAlertView::show(platform::Dialogs& dialogs)
{
    platform::DialogRequest request{title_, message_, buttons_, std::nullopt, std::nullopt};
    if (hasCancelButton_)
        request.cancelButton = 0;
    // The answer handler keeps the dialog (and its callback id) alive until it closes.
    dialogs.show(std::move(request),
                 [self = shared_from_this()](const platform::DialogAnswer& answer) { self->dismissed(answer.button); });
}

void ZVAlertView::dismissed(int buttonIndex)
{
    if (auto delegate = delegate_.lock())
        (*delegate)->alertView(*this, buttonIndex);
}

}  // namespace zarvel
