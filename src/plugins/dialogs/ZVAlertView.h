#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace zarvel {

class ZVAlertView;

// Hears which button closed a dialog it is the delegate of.
class ZVAlertViewDelegate {
public:
    ZVAlertViewDelegate() = default;
    virtual ~ZVAlertViewDelegate() = default;
    ZVAlertViewDelegate(const ZVAlertViewDelegate&) = delete;
    ZVAlertViewDelegate& operator=(const ZVAlertViewDelegate&) = delete;

    // The dialog has closed through the button with this zero-based index.
    virtual void alertView(ZVAlertView& alertView, int clickedButtonAtIndex) = 0;

    // What a dialog keeps of its delegate: the user may press a button after the delegate
    // is gone (the host shutting down with a dialog open), and then no one is told.
    std::weak_ptr<ZVAlertViewDelegate*> weakDelegate() const { return self_; }

private:
    std::shared_ptr<ZVAlertViewDelegate*> self_ = std::make_shared<ZVAlertViewDelegate*>(this);
};

// A native alert dialog that remembers the callback id of the command that opened it, so
// that the button press can be answered long after the command has returned. While it is
// shown the platform holds it; nothing else needs to.
class ZVAlertView : public std::enable_shared_from_this<ZVAlertView> {
public:
    // A cancel button given here is button 0; it is also what closing the dialog otherwise
    // stands for. Without one the dialog closes only through one of its buttons.
    ZVAlertView(std::string title, std::string message, ZVAlertViewDelegate* delegate,
                std::optional<std::string> cancelButtonTitle = std::nullopt);

    // Adds a button after those there are; answers its index.
    int addButtonWithTitle(std::string title);
    // Puts the dialog on the screen and returns at once.
    void show(platform::Dialogs& dialogs);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& buttonTitles() const { return buttons_; }

    std::string callbackId;

private:
    void dismissed(int buttonIndex);

    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    bool hasCancelButton_ = false;
    std::weak_ptr<ZVAlertViewDelegate*> delegate_;
};

}  // namespace zarvel
