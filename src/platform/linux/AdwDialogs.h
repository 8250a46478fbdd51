#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/Dialogs.h"
#include "platform/linux/FeedbackVibrator.h"

namespace zarvel::platform::linux_backend {

// Dialogs as libadwaita message dialogs, modal to the app's window, with the buttons in
// the order given; vibration through feedbackd.
class AdwDialogs : public Dialogs {
public:
    // The window dialogs are modal to; by default the active window of the application.
    using ParentWindow = std::function<GtkWindow*()>;

    explicit AdwDialogs(std::string appId, ParentWindow parent = {});

    void show(DialogRequest request, AnswerHandler answered) override;
    void vibrate(std::chrono::milliseconds duration) override { vibrator_.vibrate(duration); }

    // The dialog window made for a request, for tests that press its buttons.
    static GtkWindow* showDialog(DialogRequest request, AnswerHandler answered, GtkWindow* parent);
    // The button of a shown dialog with that number; none when there is no such button.
    static GtkWidget* findButton(GtkWindow* dialog, int button);

private:
    ParentWindow parent_;
    FeedbackVibrator vibrator_;
};

}  // namespace zarvel::platform::linux_backend
