#include "platform/linux/WebRequestGuard.h"

#include <libsoup/soup.h>

#include <cstdlib>
#include <set>

#include "access/HostOfUrl.h"
#include "access/ZVURLProtocol.h"
#include "platform/linux/WebKitBrowserView.h"
#include "platform/linux/WebSocketRuleList.h"
#include "platform/linux/WebSocketRules.h"
#include "platform/linux/webextension/GuardProtocol.h"

namespace zarvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

GVariant* stringArray(const std::vector<std::string>& strings)
{
    std::vector<const char*> pointers;
    for (const auto& text : strings)
        pointers.push_back(text.c_str());
    return g_variant_new_strv(pointers.data(), static_cast<gssize>(pointers.size()));
}

// "/a/b/" as "/a/b": the extension compares whole path components.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The refusals the extension stops without asking this side are logged here, with the
// rest of the app's log.
gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    if (g_strcmp0(webkit_user_message_get_name(message), guard::kStoppedMessage) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
        return TRUE;
    const char* kind = nullptr;
    const char* url = nullptr;
    g_variant_get(parameters, "(&s&s)", &kind, &url);
    auto* log = static_cast<Log*>(data);
    if (g_strcmp0(kind, guard::kStoppedFile) == 0)
        log->write(std::string("ERROR file access rejection: url='") + url + "'");
    else
        log->write(access::ZVWhitelist::errorStringForURL(url));
    return TRUE;
}

}  // namespace

// Answers the private scheme: the request the extension rewrote gets the refusal for its
// original URL, judged again here so that the whitelist logs it in the app's log.
struct WebRequestGuard::SchemeHandler {
    explicit SchemeHandler(std::shared_ptr<const access::ZVWhitelist> list)
        : whitelist(std::move(list)), filter([held = whitelist] { return held; })
    {
    }

    static void onRequest(WebKitURISchemeRequest* request, gpointer data)
    {
        static_cast<SchemeHandler*>(data)->answer(request);
    }
    static void destroy(gpointer data) { delete static_cast<SchemeHandler*>(data); }

    void answer(WebKitURISchemeRequest* request)
    {
        auto original = guard::originalOfRefusedURI(webkit_uri_scheme_request_get_uri(request),
                                                    guard::kRefusedScheme);
        auto parsed = original ? access::parseUrl(*original) : std::nullopt;
        if (parsed)
            parsed->text = *original;  // reported as WebKit wrote it
        // Only the extension writes these URLs. One the page made up itself, for a host
        // that is not refused, gets no answer at all.
        if (!parsed || !filter.canInitWithRequest(*parsed)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not a refused request");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        respond(request, filter.startLoading(*parsed));
    }

    static void respond(WebKitURISchemeRequest* request, const platform::CannedResponse& refusal)
    {
        std::unique_ptr<GBytes, BytesUnref> body(g_bytes_new(refusal.body.data(), refusal.body.size()));
        auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
        auto response = GRef<WebKitURISchemeResponse>::adopt(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(refusal.body.size())));
        webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(refusal.response.statusCode),
                                              nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : refusal.response.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    std::shared_ptr<const access::ZVWhitelist> whitelist;
    access::ZVURLProtocol filter;
};

WebRequestGuard::WebRequestGuard(WebKitWebContext* context, RequestGuardConfig config,
                                 const fs::path& ruleListFolder, Log& log)
    : context_(GRef<WebKitWebContext>::retain(context)),
      config_(std::move(config)),
      log_(log)
{
    // Without a whitelist the host has none to give: every governed request is refused.
    if (!config_.whitelist)
        config_.whitelist = std::make_shared<const access::ZVWhitelist>(std::nullopt, log_);
    installExtension(resolvedRoots(config_));
    registerRefusedScheme();

    auto rules = webSocketRules(config_.whitelist->whitelist());
    for (const auto& entry : rules.untranslated)
        log_.write("WARNING: ExternalHosts entry '" + entry +
                   "' is not a host pattern WebSocket connections can be checked against; they stay blocked.");
    if (rules.json)
        compileRuleList(*rules.json, ruleListFolder);
}

WebRequestGuard::~WebRequestGuard()
{
    if (waitTimer_)
        g_source_remove(waitTimer_);
    if (ruleList_)
        webkit_user_content_filter_unref(ruleList_);
}

std::optional<fs::path> WebRequestGuard::extensionDirectory()
{
    std::vector<fs::path> candidates;
    if (const char* overridden = std::getenv("ZARVEL_WEBEXT_DIR"); overridden && *overridden)
        candidates.emplace_back(overridden);
    else
        candidates = {ZARVEL_WEBEXT_BUILD_DIR, ZARVEL_WEBEXT_INSTALL_DIR};
    for (const auto& folder : candidates) {
        std::error_code error;
        if (fs::is_regular_file(folder / ZARVEL_WEBEXT_MODULE, error))
            return folder;
    }
    return std::nullopt;
}

std::vector<std::string> WebRequestGuard::resolvedRoots(const RequestGuardConfig& config)
{
    std::set<std::string> resolved;
    auto folders = config.appFolders;
    folders.push_back(config.webFolder);
    for (const auto& folder : folders) {
        std::error_code error;
        if (folder.empty() || !fs::is_directory(folder, error))
            continue;
        // The page may name a file through either spelling of its folder.
        auto given = fs::absolute(folder, error).lexically_normal();
        if (!error)
            resolved.insert(withoutTrailingSlash(given.string()));
        auto real = fs::canonical(folder, error);
        if (!error)
            resolved.insert(real.string());
    }
    for (const auto& target : linkTargets(config.webFolder))
        resolved.insert(target);
    return {resolved.begin(), resolved.end()};
}

std::vector<std::string> WebRequestGuard::linkTargets(const fs::path& webFolder)
{
    std::vector<std::string> targets;
    std::error_code error;
    if (webFolder.empty() || !fs::is_directory(webFolder, error))
        return targets;
    // Symlinked folders are not entered: links inside a linked folder stay unresolved
    // roots, and what they name is refused unless it lies in a root anyway.
    fs::recursive_directory_iterator walk(webFolder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code entryError;
        if (!walk->is_symlink(entryError))
            continue;
        auto target = fs::canonical(walk->path(), entryError);
        if (!entryError)
            targets.push_back(target.string());
    }
    return targets;
}

void WebRequestGuard::installExtension(const std::vector<std::string>& roots)
{
    auto folder = extensionDirectory();
    if (!folder) {
        log_.write(std::string("ERROR: the web view's request guard (") + ZARVEL_WEBEXT_MODULE +
                   ") was not found; the page's requests are not checked against the whitelist.");
        return;
    }
    webkit_web_context_set_web_process_extensions_directory(context_.get(), folder->c_str());
    // The extension resolves the page's file paths inside the web process's sandbox,
    // which shows it only what is mounted there; the folders are read, never written.
    for (const auto& root : roots)
        webkit_web_context_add_path_to_sandbox(context_.get(), root.c_str(), TRUE);

    const auto& entries = config_.whitelist->whitelist();
    GVariant* hosts = entries ? stringArray(*entries) : nullptr;
    GVariant* settings = g_variant_new("(m@as@ass)", hosts, stringArray(roots), guard::kRefusedScheme);
    webkit_web_context_set_web_process_extensions_initialization_user_data(context_.get(), settings);
}

void WebRequestGuard::registerRefusedScheme()
{
    webkit_web_context_register_uri_scheme(context_.get(), guard::kRefusedScheme, SchemeHandler::onRequest,
                                           new SchemeHandler(config_.whitelist), SchemeHandler::destroy);
}

void WebRequestGuard::compileRuleList(const std::string& json, const fs::path& folder)
{
    ruleListSource_ = std::make_unique<WebSocketRuleList>(folder, json);
    compiling_ = true;
    waitTimer_ = g_timeout_add(static_cast<guint>(kRuleListWait.count()), onWaitOver, this);
    ruleListSource_->prepare([this](WebKitUserContentFilter* list, const std::string& error) {
        ruleListReady(list, error);
    });
}

void WebRequestGuard::ruleListReady(WebKitUserContentFilter* list, const std::string& error)
{
    compiling_ = false;
    if (list) {
        ruleList_ = webkit_user_content_filter_ref(list);
        for (const auto& weak : views_) {
            if (auto view = weak.lock())
                addRuleList(*view);
        }
    } else {
        log_.write("ERROR: the WebSocket rule list of the whitelist did not compile (" + error +
                   "); WebSocket connections are not checked against the whitelist.");
    }
    stopWaiting();
}

gboolean WebRequestGuard::onWaitOver(gpointer data)
{
    auto* self = static_cast<WebRequestGuard*>(data);
    self->waitTimer_ = 0;
    self->log_.write("WARNING: the WebSocket rule list of the whitelist is not ready yet; the page starts without "
                     "it, and WebSocket connections it opens before the list is ready are not checked.");
    self->stopWaiting();
    return G_SOURCE_REMOVE;
}

void WebRequestGuard::stopWaiting()
{
    if (waitTimer_) {
        g_source_remove(waitTimer_);
        waitTimer_ = 0;
    }
    for (const auto& weak : views_) {
        if (auto view = weak.lock())
            view->releaseLoads();
    }
}

void WebRequestGuard::attach(const std::shared_ptr<WebKitBrowserView>& view)
{
    std::erase_if(views_, [](const auto& weak) { return weak.expired(); });
    views_.push_back(view);
    g_signal_connect(view->webKitView(), "user-message-received", G_CALLBACK(onUserMessage), &log_);
    if (ruleList_)
        addRuleList(*view);
    else if (compiling_ && waitTimer_)
        view->holdLoads();
}

void WebRequestGuard::addRuleList(WebKitBrowserView& view)
{
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view.webKitView()), ruleList_);
}

}  // namespace zarvel::platform::linux_backend
