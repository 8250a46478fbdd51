#include "platform/linux/AdwDialogs.h"

#include <adwaita.h>

#include "platform/linux/GRef.h"

#include <charconv>
#include <optional>
#include <vector>

namespace zarvel::platform::linux_backend {

namespace {

// What a shown dialog carries until it closes; owned by the dialog window.
struct OpenDialog {
    Dialogs::AnswerHandler answered;
    std::optional<int> cancelButton;
    int buttonCount = 0;
    GtkEditable* textField = nullptr;
    bool done = false;
};

constexpr const char* kOpenDialogKey = "zarvel-open-dialog";

GtkWindow* activeApplicationWindow()
{
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

// Button labels take underlines as mnemonics; the page's titles are shown as they are.
std::string literalLabel(const std::string& title)
{
    std::string label;
    for (char c : title) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

std::optional<int> buttonOfResponse(const char* response, int buttonCount)
{
    std::string_view id(response ? response : "");
    int button = -1;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), button);
    if (error != std::errc() || end != id.data() + id.size() || button < 0 || button >= buttonCount)
        return std::nullopt;
    return button;
}

bool isShown(GtkWindow* window)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        GRef<GObject> toplevel = GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
        if (toplevel.get() == G_OBJECT(window))
            return true;
    }
    return false;
}

// Runs once the response has been handled: however the response came about (a button,
// Escape, a test driving the dialog), an answered dialog does not stay on the screen.
gboolean destroyAnswered(gpointer window)
{
    if (isShown(GTK_WINDOW(window)))
        gtk_window_destroy(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
}

void onResponse(AdwMessageDialog* dialog, const char* response, gpointer data)
{
    auto* open = static_cast<OpenDialog*>(data);
    if (open->done)
        return;
    auto button = buttonOfResponse(response, open->buttonCount);
    if (!button)
        button = open->cancelButton;
    if (!button)
        return;
    open->done = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, destroyAnswered, g_object_ref(dialog), g_object_unref);
    DialogAnswer answer{*button, open->textField ? gtk_editable_get_text(open->textField) : ""};
    // The handler may open the next dialog or end the app; it runs last.
    auto answered = std::move(open->answered);
    if (answered)
        answered(answer);
}

// A dialog without a cancel button closes only through a button: the user has to choose,
// as the page expects an answer. Closing after a button press goes through.
gboolean onCloseRequest(GtkWindow*, gpointer data)
{
    auto* open = static_cast<OpenDialog*>(data);
    return !open->done && !open->cancelButton;
}

}  // namespace

AdwDialogs::AdwDialogs(std::string appId, ParentWindow parent)
    : parent_(parent ? std::move(parent) : ParentWindow(activeApplicationWindow)), vibrator_(std::move(appId))
{
}

void AdwDialogs::show(DialogRequest request, AnswerHandler answered)
{
    showDialog(std::move(request), std::move(answered), parent_());
}

GtkWindow* AdwDialogs::showDialog(DialogRequest request, AnswerHandler answered, GtkWindow* parent)
{
    // Idempotent; gives the dialogs libadwaita's style.
    adw_init();
    const char* heading = request.title.empty() ? nullptr : request.title.c_str();
    GtkWidget* widget = adw_message_dialog_new(parent, heading, nullptr);
    auto* dialog = ADW_MESSAGE_DIALOG(widget);
    adw_message_dialog_set_body(dialog, request.message.c_str());
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);

    auto* open = new OpenDialog{std::move(answered), request.cancelButton, static_cast<int>(request.buttons.size())};
    g_object_set_data_full(G_OBJECT(widget), kOpenDialogKey, open,
                           [](gpointer data) { delete static_cast<OpenDialog*>(data); });
    for (size_t i = 0; i < request.buttons.size(); ++i)
        adw_message_dialog_add_response(dialog, std::to_string(i).c_str(), literalLabel(request.buttons[i]).c_str());
    if (request.cancelButton)
        adw_message_dialog_set_close_response(dialog, std::to_string(*request.cancelButton).c_str());
    if (request.textField) {
        GtkWidget* entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), request.textField->c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        adw_message_dialog_set_extra_child(dialog, entry);
        open->textField = GTK_EDITABLE(entry);
        // Enter in the field means the last button (OK).
        if (!request.buttons.empty())
            adw_message_dialog_set_default_response(dialog, std::to_string(request.buttons.size() - 1).c_str());
    }
    g_signal_connect(widget, "response", G_CALLBACK(onResponse), open);
    g_signal_connect(widget, "close-request", G_CALLBACK(onCloseRequest), open);
    gtk_window_present(GTK_WINDOW(widget));
    return GTK_WINDOW(widget);
}

GtkWidget* AdwDialogs::findButton(GtkWindow* dialog, int button)
{
    auto* open = static_cast<OpenDialog*>(g_object_get_data(G_OBJECT(dialog), kOpenDialogKey));
    if (!open || button < 0 || button >= open->buttonCount)
        return nullptr;
    auto* messageDialog = ADW_MESSAGE_DIALOG(dialog);
    auto labelOf = [messageDialog](int index) {
        return std::string(adw_message_dialog_get_response_label(messageDialog, std::to_string(index).c_str()));
    };
    // Buttons are laid out in the order of the responses, so the k-th shown button with a
    // label is the k-th response with that label.
    std::string wanted = labelOf(button);
    int occurrence = 0;
    for (int i = 0; i < button; ++i)
        occurrence += labelOf(i) == wanted ? 1 : 0;
    std::vector<GtkWidget*> pending{GTK_WIDGET(dialog)};
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
            const char* label = gtk_button_get_label(GTK_BUTTON(widget));
            if (wanted == (label ? label : "") && occurrence-- == 0)
                return widget;
        }
        for (GtkWidget* child = gtk_widget_get_last_child(widget); child; child = gtk_widget_get_prev_sibling(child))
            pending.push_back(child);
    }
    return nullptr;
}

}  // namespace zarvel::platform::linux_backend
