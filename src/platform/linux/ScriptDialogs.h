#pragma once

#include <webkit/webkit.h>

#include "platform/Dialogs.h"

namespace zarvel::platform::linux_backend {

// The page's own alert(), confirm(), prompt() and leave-page question as the device's
// dialogs, so that they look like the app's other dialogs and, on the simulated device,
// are answered by its events. The page waits until the dialog is answered.
class ScriptDialogs {
public:
    static constexpr const char* kOk = "OK";
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kStay = "Stay";
    static constexpr const char* kLeave = "Leave";

    // What the user sees for a dialog of that kind.
    static DialogRequest requestFor(WebKitScriptDialogType type, const char* message, const char* defaultText);

    // Shows the dialog and hands the answer back to WebKit when it closes.
    static void present(Dialogs& dialogs, WebKitScriptDialog* dialog);
};

}  // namespace zarvel::platform::linux_backend
