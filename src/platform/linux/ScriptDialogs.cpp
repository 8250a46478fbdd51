#include "platform/linux/ScriptDialogs.h"

#include <memory>

namespace zarvel::platform::linux_backend {

namespace {

// Button 0 is always the one that keeps things as they are, so closing the dialog any
// other way means the same.
constexpr int kDismissButton = 0;
constexpr int kAcceptButton = 1;

struct ScriptDialogUnref {
    void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};
using ScriptDialogPtr = std::shared_ptr<WebKitScriptDialog>;

}  // namespace

DialogRequest ScriptDialogs::requestFor(WebKitScriptDialogType type, const char* message, const char* defaultText)
{
    DialogRequest request{"", message ? message : "", {}, kDismissButton, std::nullopt};
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        request.buttons = {kOk};
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        request.buttons = {kCancel, kOk};
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        request.buttons = {kCancel, kOk};
        request.textField = defaultText ? defaultText : "";
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        request.buttons = {kStay, kLeave};
        break;
    }
    return request;
}

void ScriptDialogs::present(Dialogs& dialogs, WebKitScriptDialog* dialog)
{
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const char* defaultText =
        type == WEBKIT_SCRIPT_DIALOG_PROMPT ? webkit_script_dialog_prompt_get_default_text(dialog) : nullptr;
    DialogRequest request = requestFor(type, webkit_script_dialog_get_message(dialog), defaultText);
    // Held until answered; should the answer never come (the dialogs go away first), the
    // last reference closes the dialog as dismissed and the page goes on.
    ScriptDialogPtr held(webkit_script_dialog_ref(dialog), ScriptDialogUnref());
    dialogs.show(std::move(request), [held, type](const DialogAnswer& answer) {
        bool accepted = answer.button == kAcceptButton;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(held.get(), accepted);
        else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted)
            webkit_script_dialog_prompt_set_text(held.get(), answer.text.c_str());
        webkit_script_dialog_close(held.get());
    });
}

}  // namespace zarvel::platform::linux_backend
