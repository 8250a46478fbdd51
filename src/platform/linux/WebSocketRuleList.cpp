/*
 * Gets the whitelist's WebSocket rules as a compiled WebKit content filter, loading it from the
 * filter store under an identifier made from the rules' SHA-256 digest and compiling and saving it
 * only when that load yields nothing. The chain runs prepare, loaded, then compile and compiled if
 * needed, then finish, which hands the list to Ready and starts removeOtherLists, listed and
 * removed. Each asynchronous step carries a heap Pending holding the list pointer and a reference
 * to the shared cancellable. The destructor cancels it, and every callback checks that before it
 * touches the list.
 */
#include "platform/linux/WebSocketRuleList.h"

#include <memory>

namespace zarvel::platform::linux_backend {

namespace {

constexpr std::string_view kIdentifierPrefix = "zarvel-websocket-guard-";

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct FilterUnref {
    void operator()(WebKitUserContentFilter* filter) const { webkit_user_content_filter_unref(filter); }
};
using FilterPtr = std::unique_ptr<WebKitUserContentFilter, FilterUnref>;

}  // namespace

// What a callback needs; it outlives the list when the list goes first (cancelled).
struct WebSocketRuleList::Pending {
    WebSocketRuleList* list;
    // Its own reference keeps the cancellable alive, so cancelled() still works after the list
    // that made it is destroyed.
    GRef<GCancellable> cancellable;

    bool cancelled() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

WebSocketRuleList::WebSocketRuleList(const std::filesystem::path& storeFolder, std::string json)
    : store_(GRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(storeFolder.c_str()))),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())),
      json_(std::move(json)),
      identifier_(identifierFor(json_))
{
}

WebSocketRuleList::~WebSocketRuleList()
{
    g_cancellable_cancel(cancellable_.get());
}

std::string WebSocketRuleList::identifierFor(const std::string& json)
{
    GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, json.c_str(), static_cast<gssize>(json.size())));
    // The checksum comes back as 64 hex characters and only the first 32 are kept, so the
    // identifier is the 23-character prefix plus 32 characters, 55 in all.
    return std::string(kIdentifierPrefix) + std::string(digest.get(), 32);
}

void WebSocketRuleList::prepare(Ready ready)
{
    ready_ = std::move(ready);
    // Pending shares cancellable_, so a later destruction of this list is visible to the callback.
    webkit_user_content_filter_store_load(store_.get(), identifier_.c_str(), cancellable_.get(), loaded,
                                          new Pending{this, cancellable_});
}

void WebSocketRuleList::loaded(GObject* store, GAsyncResult* result, gpointer data)
{
    // Adopting the Pending right away deletes it on every return path, cancelled or not.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* rawError = nullptr;
    FilterPtr list(webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result,
                                                                &rawError));
    GErrorPtr error(rawError);
    // The result and error are finished and released before this check, so a cancelled load leaks
    // neither; after cancellation pending->list may already be gone.
    if (pending->cancelled())
        return;
    // Not there (the first start with this whitelist) or unreadable: compile it afresh.
    if (!list)
        return pending->list->compile();
    pending->list->finish(list.get(), {});
}

void WebSocketRuleList::compile()
{
    std::unique_ptr<GBytes, BytesUnref> source(g_bytes_new(json_.data(), json_.size()));
    webkit_user_content_filter_store_save(store_.get(), identifier_.c_str(), source.get(), cancellable_.get(),
                                          compiled, new Pending{this, cancellable_});
}

void WebSocketRuleList::compiled(GObject* store, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* rawError = nullptr;
    FilterPtr list(webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result,
                                                                &rawError));
    GErrorPtr error(rawError);
    if (pending->cancelled())
        return;
    // The reason is empty on success, else WebKit's message, else a fixed text when WebKit gave
    // neither a list nor an error.
    pending->list->finish(list.get(), list ? std::string() : error ? error->message : "no reason given");
}

void WebSocketRuleList::finish(WebKitUserContentFilter* list, const std::string& error)
{
    // Clearing ready_ before the call means Ready runs at most once, even if finish were reached
    // again.
    if (auto ready = std::exchange(ready_, nullptr))
        ready(list, error);
    // Stored lists are only cleaned up after a list is ready, so a failed compile leaves the store
    // as it was.
    if (list)
        removeOtherLists();
}

void WebSocketRuleList::removeOtherLists()
{
    webkit_user_content_filter_store_fetch_identifiers(store_.get(), cancellable_.get(), listed,
                                                       new Pending{this, cancellable_});
}

// WebKit needs a callback to carry out a removal at all; a list that stays behind is only
// a stale file, replaced at the next change of the whitelist.
void WebSocketRuleList::removed(GObject* store, GAsyncResult* result, gpointer)
{
    webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
}

void WebSocketRuleList::listed(GObject* store, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    gchar** identifiers =
        webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result);
    if (!pending->cancelled() && identifiers) {
        for (gchar** identifier = identifiers; *identifier; ++identifier) {
            std::string_view name(*identifier);
            // Only this class's prefixed entries are touched, and the current identifier is kept.
            if (name.starts_with(kIdentifierPrefix) && name != pending->list->identifier_)
                webkit_user_content_filter_store_remove(WEBKIT_USER_CONTENT_FILTER_STORE(store), *identifier, nullptr,
                                                       removed, nullptr);
        }
    }
    // The identifier array is freed on every path, including cancellation.
    g_strfreev(identifiers);
}

}  // namespace zarvel::platform::linux_backend
