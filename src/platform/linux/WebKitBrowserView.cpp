#include "platform/linux/WebKitBrowserView.h"

#include <jsc/jsc.h>

#include <memory>
#include <utility>

#include "page/kPageErrorsScript.h"
#include "platform/linux/ScriptDialogs.h"

namespace zarvel::platform::linux_backend {

namespace {

NavigationType navigationTypeOf(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::FormResubmitted;
    default:
        return NavigationType::Other;
    }
}

// The page's answer as text: strings as they are, nothing for undefined and null, and the
// script engine's own conversion for everything else.
std::string textOf(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return {};
    GCharPtr text(jsc_value_to_string(value));
    return text ? std::string(text.get()) : std::string();
}

// One evaluation in flight. It holds everything its completion needs, so that a completion
// arriving after the view has gone (cancelled) touches nothing of the view.
struct PendingEvaluation {
    WebView::Completion done;
    GRef<GCancellable> cancellable;
};

using FinishFunction = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

void finishEvaluation(GObject* source, GAsyncResult* result, gpointer data, FinishFunction finish)
{
    std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
    GError* rawError = nullptr;
    GRef<JSCValue> value = GRef<JSCValue>::adopt(finish(WEBKIT_WEB_VIEW(source), result, &rawError));
    GErrorPtr error(rawError);
    if (g_cancellable_is_cancelled(pending->cancellable.get()))
        return;
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    if (!pending->done)
        return;

    EvaluationResult answer;
    // A script that ran to its end but left a value WebKit cannot hand over (a DOM node, a
    // function) still ran: reporting it as failed would make a batch run its statements a
    // second time.
    if (error && !g_error_matches(error.get(), WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT))
        answer.ok = false;
    else
        answer.value = textOf(value.get());
    pending->done(answer);
}

void evaluationFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    finishEvaluation(source, result, data, webkit_web_view_evaluate_javascript_finish);
}

void callFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    finishEvaluation(source, result, data, webkit_web_view_call_async_javascript_function_finish);
}

bool hasScheme(const char* uri, const char* scheme)
{
    GCharPtr found(uri ? g_uri_parse_scheme(uri) : nullptr);
    return found && g_ascii_strcasecmp(found.get(), scheme) == 0;
}

std::string permissionName(WebKitPermissionRequest* request)
{
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return "geolocation";
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return "notifications";
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool video = webkit_user_media_permission_is_for_video_device(media);
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        if (video && audio)
            return "camera and microphone";
        return video ? "camera" : audio ? "microphone" : "screen capture";
    }
    return G_OBJECT_TYPE_NAME(request);
}

// Web features whose network use no guard of the view sees: shared and service workers
// load with no page to ask (a shared worker could read any file and reach any host),
// preconnect and prefetch open connections and look up names before any request exists,
// and WebTransport leaves over UDP, past the proxy. They are off before the first page
// loads; the README lists them for app authors.
constexpr const char* kUnguardedFeatures[] = {
    "SharedWorker",   "ServiceWorkers", "LinkPreconnect", "LinkPreconnectEarlyHints",
    "LinkDNSPrefetch", "LinkPrefetch",  "WebTransport",
};

void turnOffUnguardedFeatures(WebKitSettings* settings)
{
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        for (const char* unguarded : kUnguardedFeatures) {
            if (g_strcmp0(webkit_feature_get_identifier(feature), unguarded) == 0)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
    // Peer connections go straight to their peers, past every guard (off by default; kept off).
    webkit_settings_set_enable_webrtc(settings, FALSE);
}

}  // namespace

WebKitBrowserView::WebKitBrowserView(const WebKitViewConfig& config)
    : cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())),
      log_(config.log),
      scriptDialogs_(config.scriptDialogs)
{
    GRef<WebKitSettings> settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), config.developerExtras);
    // The page's console reaches the app's log through the page library; WebKit's own copy
    // of each line would only double it.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
    // The app's pages come from file URLs of its bundle. Hybrid apps read their own files
    // with XHR and call their servers without CORS; the whitelist (and the request guard)
    // decide which hosts may be reached at all.
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), TRUE);
    // window.open() from a script reaches the navigation policy like any navigation (which
    // hands whitelisted pages to the system's browser) instead of being dropped by
    // WebKit's pop-up blocker before the host sees it.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    turnOffUnguardedFeatures(settings.get());

    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", config.context,
                                                "network-session", config.networkSession, "settings",
                                                settings.get(), nullptr));
    // The view is a floating widget; this object owns it, the window only shows it.
    view_ = GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);

    g_signal_connect(widget, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(widget, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(widget, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(widget, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(widget, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(widget, "authenticate", G_CALLBACK(onAuthenticate), this);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    if (scriptDialogs_)
        g_signal_connect(widget, "script-dialog", G_CALLBACK(onScriptDialog), this);
    reportPageErrors();
    if (config.bridgePosts)
        posts_ = std::make_unique<WebKitBridgePosts>(webkit_web_view_get_user_content_manager(view_.get()));
}

void WebKitBrowserView::setPostReceiver(PagePostReceiver* receiver)
{
    if (posts_)
        posts_->setReceiver(receiver);
}

// The page's uncaught errors come back as script messages from a script that runs before
// any of the page's own.
void WebKitBrowserView::reportPageErrors()
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_.get());
    WebKitUserScript* script = webkit_user_script_new(kPageErrorsScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, kPageErrorHandler, nullptr);
    std::string signal = std::string("script-message-received::") + kPageErrorHandler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(onPageError), this);
}

void WebKitBrowserView::onPageError(WebKitUserContentManager*, JSCValue* message, gpointer data)
{
    auto* self = static_cast<WebKitBrowserView*>(data);
    if (!jsc_value_is_object(message))
        return;
    auto text = [message](const char* name) {
        GRef<JSCValue> member = GRef<JSCValue>::adopt(jsc_value_object_get_property(message, name));
        return textOf(member.get());
    };
    auto number = [message](const char* name) {
        GRef<JSCValue> member = GRef<JSCValue>::adopt(jsc_value_object_get_property(message, name));
        return jsc_value_is_number(member.get()) ? jsc_value_to_int32(member.get()) : 0;
    };
    PageError error{text("message"), text("file"), number("line"), number("column"), text("stack")};
    if (self->delegate_)
        self->delegate_->webViewDidReportError(error);
    if (self->pageErrorObserver_)
        self->pageErrorObserver_(error);
}

gboolean WebKitBrowserView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    ScriptDialogs::present(*static_cast<WebKitBrowserView*>(data)->scriptDialogs_, dialog);
    return TRUE;
}

WebKitBrowserView::~WebKitBrowserView()
{
    // Disconnect handlers and cancel work in flight so that nothing calls back into a view
    // that is gone.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_.get()), this);
    posts_.reset();
    g_cancellable_cancel(cancellable_.get());
    stopLoadTimer();
    webkit_web_view_stop_loading(view_.get());
}

std::optional<std::string> WebKitBrowserView::userAgent() const
{
    const gchar* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_.get()));
    if (!agent || !*agent)
        return std::nullopt;
    return std::string(agent);
}

void WebKitBrowserView::runScript(const Script& script, Completion done)
{
    auto* pending = new PendingEvaluation{std::move(done), cancellable_};
    webkit_web_view_evaluate_javascript(view_.get(), script.text.data(), static_cast<gssize>(script.text.size()),
                                        nullptr, nullptr, cancellable_.get(), evaluationFinished, pending);
}

void WebKitBrowserView::callWithText(const std::string& body, const std::string& text, Completion done)
{
    // The body's text never changes, so the page compiles it once; the text goes over as a
    // string value.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "text", g_variant_new_string(text.c_str()));
    auto* pending = new PendingEvaluation{std::move(done), cancellable_};
    webkit_web_view_call_async_javascript_function(view_.get(), body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, cancellable_.get(),
                                                   callFinished, pending);
}

void WebKitBrowserView::applySettings(const BrowserSettings& browserSettings)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    // WebKitGTK has no "scale to fit"; the nearest is to honour the page's viewport rules.
    if (browserSettings.scalesPageToFit) {
        WebKitFeatureList* features = webkit_settings_get_all_features();
        for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            if (g_strcmp0(webkit_feature_get_identifier(feature), "ShouldIgnoreMetaViewport") == 0)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
        webkit_feature_list_unref(features);
    }
    webkit_settings_set_media_playback_allows_inline(settings, browserSettings.allowsInlineMediaPlayback);
    if (browserSettings.mediaPlaybackRequiresUserAction)
        webkit_settings_set_media_playback_requires_user_gesture(settings,
                                                                 *browserSettings.mediaPlaybackRequiresUserAction);
}

void WebKitBrowserView::loadRequest(const std::string& url, std::chrono::milliseconds timeout)
{
    GRef<WebKitURIRequest> request = GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(url.c_str()));
    timedURL_ = url;
    startLoadTimer(timeout);
    webkit_web_view_load_request(view_.get(), request.get());
}

void WebKitBrowserView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    // Without a base URL WebKit shows the text as "about:blank"; that load passes the
    // delegate's navigation policy like any other, which is how the host lets exactly this
    // one through after an error page given as text.
    webkit_web_view_load_html(view_.get(), html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

std::optional<std::string> WebKitBrowserView::mainDocumentURL() const
{
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!committed_ || !uri)
        return std::nullopt;
    return std::string(uri);
}

gboolean WebKitBrowserView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<WebKitBrowserView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What the view cannot show is not saved anywhere behind the user's back: the
        // page stays where it is.
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    bool allow = self->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision),
                                        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (allow)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

bool WebKitBrowserView::decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow)
{
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";

    if (!newWindow && preapprovedURL_ && *preapprovedURL_ == url) {
        preapprovedURL_.reset();
        return true;
    }
    preapprovedURL_.reset();
    bool allow = shouldStartLoad(url, action);
    // A new window the host allowed is opened by "create", which must not ask again.
    if (newWindow && allow)
        approvedNewWindowURL_ = url;
    return allow;
}

bool WebKitBrowserView::shouldStartLoad(const std::string& url, WebKitNavigationAction* action)
{
    if (!delegate_)
        return true;
    NavigationRequest navigation{url, navigationTypeOf(webkit_navigation_action_get_navigation_type(action))};
    bool allow = delegate_->shouldStartLoad(navigation);
    // A refused start page will never finish: its time no longer runs.
    if (!allow && timedURL_ && *timedURL_ == url)
        stopLoadTimer();
    return allow;
}

GtkWidget* WebKitBrowserView::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data)
{
    // There is one window: a new window the host allows opens in this view, as it does on
    // a phone. Links with a target were decided as new-window navigations already;
    // window.open() comes here without a decision and is put to the host now.
    auto* self = static_cast<WebKitBrowserView*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";
    bool decided = self->approvedNewWindowURL_ && *self->approvedNewWindowURL_ == url;
    self->approvedNewWindowURL_.reset();
    if (url.empty() || !(decided || self->shouldStartLoad(url, action)))
        return nullptr;
    self->preapprovedURL_ = url;
    GRef<WebKitURIRequest> request = GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(url.c_str()));
    webkit_web_view_load_request(view, request.get());
    return nullptr;
}

void WebKitBrowserView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<WebKitBrowserView*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        self->currentLoadFailed_ = false;
        if (self->delegate_)
            self->delegate_->webViewDidStartLoad();
        break;
    case WEBKIT_LOAD_COMMITTED:
        self->committed_ = true;
        if (self->posts_)
            self->posts_->didCommit();
        // The time-out is the request's: once its document arrives, slow pictures or
        // scripts of the page no longer count against it.
        self->stopLoadTimer();
        break;
    case WEBKIT_LOAD_FINISHED:
        self->loadFinished();
        break;
    default:
        break;
    }
}

void WebKitBrowserView::loadFinished()
{
    stopLoadTimer();
    // WebKit ends a failed load with "finished" too; the host heard of the failure already.
    if (currentLoadFailed_)
        return;
    if (delegate_)
        delegate_->webViewDidFinishLoad();
    if (loadFinishedObserver_)
        loadFinishedObserver_();
}

gboolean WebKitBrowserView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                         gpointer data)
{
    // Handled in every case: the host decides what the page shows, never WebKit's stock
    // error page.
    static_cast<WebKitBrowserView*>(data)->loadFailed(uri, error);
    return TRUE;
}

bool WebKitBrowserView::loadFailed(const char* uri, const GError* error)
{
    stopLoadTimer();
    currentLoadFailed_ = true;
    // The bridge signal is refused on purpose, and so is anything the policy ignored or a
    // newer load replaced (or the time-out stopped, which was reported then): none of these
    // is a failure to tell.
    if (hasScheme(uri, "zar"))
        return false;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return false;
    if (delegate_)
        delegate_->webViewDidFailLoad(error && error->message ? error->message : "unknown error");
    return true;
}

void WebKitBrowserView::startLoadTimer(std::chrono::milliseconds timeout)
{
    stopLoadTimer();
    if (timeout.count() <= 0)
        return;
    loadTimer_ = g_timeout_add(static_cast<guint>(timeout.count()), onLoadTimeout, this);
}

void WebKitBrowserView::stopLoadTimer()
{
    if (loadTimer_) {
        g_source_remove(loadTimer_);
        loadTimer_ = 0;
    }
}

gboolean WebKitBrowserView::onLoadTimeout(gpointer data)
{
    auto* self = static_cast<WebKitBrowserView*>(data);
    self->loadTimer_ = 0;
    // Marked failed first: stopping the load makes WebKit report a cancellation, which
    // must not count as a second failure.
    self->currentLoadFailed_ = true;
    if (self->delegate_)
        self->delegate_->webViewDidFailLoad(kTimedOutDescription);
    webkit_web_view_stop_loading(self->view_.get());
    return G_SOURCE_REMOVE;
}

gboolean WebKitBrowserView::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
{
    // Device features reach the page through the plugins; WebKit's own prompts are
    // answered at once so that the page never waits on a request nobody will answer.
    auto* self = static_cast<WebKitBrowserView*>(data);
    self->log("WebKit permission request for " + permissionName(request) + " denied");
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean WebKitBrowserView::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer)
{
    // No credentials dialog: the page receives the 401 and decides itself.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
}

void WebKitBrowserView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer data)
{
    auto* self = static_cast<WebKitBrowserView*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                          : "was terminated";
    self->log(std::string("The web process ") + why);
}

void WebKitBrowserView::log(const std::string& line) const
{
    if (log_)
        log_->write(line);
}

}  // namespace zarvel::platform::linux_backend
