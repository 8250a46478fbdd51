// The web-process half of the request guard. WebKit loads this module into every web
// process of the app; it sees each request of the page before it is sent ("send-request",
// again for every redirect hop) and judges it:
//
// - a governed scheme to a host the whitelist refuses is rewritten to the private scheme,
//   which the UI process answers with the synthetic 401, so the host sees nothing;
// - a file outside the app's folders is stopped;
// - everything else goes out untouched.
//
// It also gives the page's main frame `zarvelFileBytes(path)`: the whole content of a file
// inside the app's folders as a Uint8Array (judged here, where it is read, by the same rule),
// or the text "outside", "missing" or "too-large". The page library builds large file
// contents from these bytes instead of receiving them as script text.
//
// The module links no GTK: it runs inside the web process, which has its own.
#include <jsc/jsc.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/linux/GuardProtocol.h"
#include "webprocess/FileBytes.h"
#include "webprocess/RequestJudge.h"

namespace zarvel::webprocess {

using namespace platform::linux_backend::guard;

namespace {

// Refusals are logged by the UI process (the scheme handler, or a message from here), so
// that they reach the app's log once; the whitelist in here stays quiet.
class SilentLog : public platform::Log {
public:
    void write(std::string_view) override {}
};

struct ExtensionState {
    SilentLog log;
    std::unique_ptr<RequestJudge> judge;
    std::string refusedScheme = kRefusedScheme;
};

ExtensionState& state()
{
    // Lives as long as the web process: WebKit never unloads the module.
    static ExtensionState* instance = new ExtensionState();
    return *instance;
}

std::vector<std::string> stringsOf(GVariant* array)
{
    std::vector<std::string> strings;
    if (!array)
        return strings;
    gsize count = 0;
    const gchar** items = g_variant_get_strv(array, &count);
    for (gsize i = 0; i < count; ++i)
        strings.emplace_back(items[i]);
    g_free(items);
    return strings;
}

// Missing or malformed data leaves the guard closed: no host list (every governed request
// refused) and no file roots (every file stopped).
void configure(GVariant* data)
{
    std::optional<std::vector<std::string>> hosts;
    std::vector<std::string> roots;
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE(kSettingsType))) {
        GVariant* maybeHosts = nullptr;
        GVariant* rootArray = nullptr;
        const gchar* scheme = nullptr;
        g_variant_get(data, "(m@as@as&s)", &maybeHosts, &rootArray, &scheme);
        if (maybeHosts)
            hosts = stringsOf(maybeHosts);
        roots = stringsOf(rootArray);
        if (scheme && *scheme)
            state().refusedScheme = scheme;
        if (maybeHosts)
            g_variant_unref(maybeHosts);
        g_variant_unref(rootArray);
    } else {
        g_warning("Zarvel request guard: no settings from the UI process; refusing every request it governs");
    }
    state().judge = std::make_unique<RequestJudge>(std::move(hosts), std::move(roots), state().log);
}

void reportStopped(WebKitWebPage* page, const char* kind, const char* uri)
{
    WebKitUserMessage* message = webkit_user_message_new(kStoppedMessage, g_variant_new("(ss)", kind, uri));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse,
                       gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri)
        return FALSE;
    switch (state().judge->judge(uri)) {
    case Verdict::Allow:
        return FALSE;
    case Verdict::Refuse: {
        // WebKit does not follow a redirect to another scheme: a refused hop ends the load
        // with an error before the UI process is asked, so the refusal is logged from here.
        // Rewritten all the same, as a cancelled hop can leave a picture waiting forever.
        if (redirectedResponse)
            reportStopped(page, kStoppedHost, uri);
        std::string refused = refusedURI(uri, state().refusedScheme);
        webkit_uri_request_set_uri(request, refused.c_str());
        return FALSE;
    }
    case Verdict::Stop:
        reportStopped(page, kStoppedFile, uri);
        return TRUE;  // cancels the load
    }
    return FALSE;
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

// The array keeps its bytes in the script engine's own heap: an array buffer over memory of
// ours would make the engine turn off its caged heap, which the web process forbids (it ends
// the process).
JSCValue* pageFileBytes(const char* path, gpointer)
{
    JSCContext* context = jsc_context_get_current();
    FileBytes file = readFileForPage(*state().judge, path ? path : "");
    if (file.outcome != BytesOutcome::Read)
        return jsc_value_new_string(context, outcomeName(file.outcome));
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, file.bytes.size());
    gsize length = 0;
    auto* data = static_cast<char*>(jsc_value_typed_array_get_data(array, &length));
    if (data && length == file.bytes.size())
        std::memcpy(data, file.bytes.data(), length);
    return array;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "zarvelFileBytes", G_CALLBACK(pageFileBytes), nullptr, nullptr,
                                                JSC_TYPE_VALUE, 1, G_TYPE_STRING);
    jsc_context_set_value(context, "zarvelFileBytes", function);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

}  // namespace zarvel::webprocess

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, GVariant* userData)
{
    using namespace zarvel::webprocess;
    configure(userData);
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    // ZARVEL_BRIDGE=signal (the tests of the former paths) leaves file contents as script answers.
    if (g_strcmp0(g_getenv("ZARVEL_BRIDGE"), "signal") != 0)
        g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                         nullptr);
}
