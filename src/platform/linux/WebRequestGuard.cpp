#include "platform/linux/WebRequestGuard.h"

#include <dlfcn.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <set>

#include "platform/LoaderUri.h"
#include "platform/linux/GuardProtocol.h"
#include "platform/linux/LoopbackProxy.h"
#include "platform/linux/WebKitBrowserView.h"
#include "platform/linux/WebSocketRuleList.h"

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

// The URL a refused request was for, as WebKit wrote it, parsed as the loader would.
std::optional<ParsedUrl> refusedUrl(const std::string& text)
{
    auto parsed = parseLoaderUrl(text);
    if (parsed)
        parsed->text = text;  // reported as WebKit wrote it
    return parsed;
}

// The executable or shared library this code was loaded from.
std::optional<fs::path> codeFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&stringArray), &info) == 0 || !info.dli_fname)
        return std::nullopt;
    std::error_code error;
    fs::path file = fs::canonical(info.dli_fname, error);
    return error ? std::nullopt : std::optional<fs::path>(file);
}

}  // namespace

// Answers the private scheme: the request the extension rewrote gets the judge's refusal
// for its original URL, judged again here so that the refusal is logged in the app's log.
struct WebRequestGuard::SchemeHandler {
    std::shared_ptr<RequestFilter> judge;

    static void onRequest(WebKitURISchemeRequest* request, gpointer data)
    {
        static_cast<SchemeHandler*>(data)->answer(request);
    }
    static void destroy(gpointer data) { delete static_cast<SchemeHandler*>(data); }

    void answer(WebKitURISchemeRequest* request)
    {
        auto original = guard::originalOfRefusedURI(webkit_uri_scheme_request_get_uri(request),
                                                    guard::kRefusedScheme);
        auto parsed = original ? refusedUrl(*original) : std::nullopt;
        // Only the extension writes these URLs. One the page made up itself, for a host
        // that is not refused, gets no answer at all.
        if (!parsed || !judge || !judge->shouldRefuse(*parsed, UrlRequest{})) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not a refused request");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        respond(request, judge->responseForRefusedRequest(*parsed));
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
};

WebRequestGuard::WebRequestGuard(WebKitWebContext* context, WebKitNetworkSession* session, RequestGuardConfig config,
                                 const fs::path& ruleListFolder, Log& log)
    : context_(GRef<WebKitWebContext>::retain(context)),
      config_(std::move(config)),
      log_(log)
{
    installExtension(resolvedRoots(config_));
    registerRefusedScheme();
    if (config_.proxy) {
        proxy_ = std::make_unique<LoopbackProxy>(config_.judge, log_);
        proxy_->serve(session);
    }
    if (config_.webSocketRules)
        compileRuleList(*config_.webSocketRules, ruleListFolder);
}

WebRequestGuard::~WebRequestGuard()
{
    for (const auto& weak : views_) {
        if (auto view = weak.lock())
            g_signal_handlers_disconnect_by_data(view->webKitView(), this);
    }
    if (ruleList_)
        webkit_user_content_filter_unref(ruleList_);
}

std::optional<fs::path> WebRequestGuard::extensionDirectory()
{
    std::vector<fs::path> candidates;
    if (const char* overridden = std::getenv("ZARVEL_WEBEXT_DIR"); overridden && *overridden) {
        candidates.emplace_back(overridden);
    } else {
        // An installation finds its own module first, wherever its prefix was moved: the code
        // runs from the executable (in bin/) or from libzarvel (in lib/).
        if (auto self = codeFile()) {
            candidates.push_back(self->parent_path() / ZARVEL_WEBEXT_FROM_BINDIR);
            candidates.push_back(self->parent_path() / ZARVEL_WEBEXT_FROM_LIBDIR);
        }
        candidates.insert(candidates.end(), {ZARVEL_WEBEXT_BUILD_DIR, ZARVEL_WEBEXT_INSTALL_DIR});
    }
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

    const auto& entries = config_.externalHosts;
    GVariant* hosts = entries ? stringArray(*entries) : nullptr;
    GVariant* settings = g_variant_new("(m@as@ass)", hosts, stringArray(roots), guard::kRefusedScheme);
    webkit_web_context_set_web_process_extensions_initialization_user_data(context_.get(), settings);
}

void WebRequestGuard::registerRefusedScheme()
{
    webkit_web_context_register_uri_scheme(context_.get(), guard::kRefusedScheme, SchemeHandler::onRequest,
                                           new SchemeHandler{config_.judge}, SchemeHandler::destroy);
}

void WebRequestGuard::compileRuleList(const std::string& json, const fs::path& folder)
{
    ruleListSource_ = std::make_unique<WebSocketRuleList>(folder, json);
    ruleListSource_->prepare([this](WebKitUserContentFilter* list, const std::string& error) {
        ruleListReady(list, error);
    });
}

void WebRequestGuard::ruleListReady(WebKitUserContentFilter* list, const std::string& error)
{
    if (!list) {
        log_.write("ERROR: the WebSocket rule list of the whitelist did not compile (" + error +
                   "); WebSocket connections are judged by the network guard alone.");
        return;
    }
    ruleList_ = webkit_user_content_filter_ref(list);
    for (const auto& weak : views_) {
        if (auto view = weak.lock())
            addRuleList(*view);
    }
}

void WebRequestGuard::attach(const std::shared_ptr<WebKitBrowserView>& view)
{
    std::erase_if(views_, [](const auto& weak) { return weak.expired(); });
    views_.push_back(view);
    g_signal_connect(view->webKitView(), "user-message-received", G_CALLBACK(onUserMessage), this);
    if (ruleList_)
        addRuleList(*view);
}

// The refusals the extension stops without asking this side are logged here, with the
// rest of the app's log: a file by its own line, a host by the judge, which logs its
// refusals.
gboolean WebRequestGuard::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    if (g_strcmp0(webkit_user_message_get_name(message), guard::kStoppedMessage) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
        return TRUE;
    const char* kind = nullptr;
    const char* url = nullptr;
    g_variant_get(parameters, "(&s&s)", &kind, &url);
    auto* self = static_cast<WebRequestGuard*>(data);
    if (g_strcmp0(kind, guard::kStoppedFile) == 0) {
        self->log_.write(std::string("ERROR file access rejection: url='") + url + "'");
    } else if (auto parsed = refusedUrl(url); parsed && self->config_.judge) {
        self->config_.judge->shouldRefuse(*parsed, UrlRequest{});
    }
    return TRUE;
}

void WebRequestGuard::addRuleList(WebKitBrowserView& view)
{
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view.webKitView()), ruleList_);
}

}  // namespace zarvel::platform::linux_backend
