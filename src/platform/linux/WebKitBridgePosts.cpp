#include "platform/linux/WebKitBridgePosts.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

namespace {

// One message's reply. Answered at most once; a reply dropped unanswered rejects the post,
// so the page never waits on a shell that has gone.
class WebKitPostReply : public PostReply {
public:
    WebKitPostReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(GRef<JSCContext>::retain(context))
    {
    }
    ~WebKitPostReply() override
    {
        if (reply_)
            fail("The shell dropped the posted commands.");
    }
    WebKitPostReply(const WebKitPostReply&) = delete;
    WebKitPostReply& operator=(const WebKitPostReply&) = delete;

    void reply(std::string text) override
    {
        if (!reply_)
            return;
        // From bytes: JSC reads plain ASCII straight into a one-byte string, where a C string
        // is widened to two bytes a character first (ten times slower for a large reply, and
        // twice the bytes to carry to the page).
        auto* kept = new std::string(std::move(text));
        std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
            g_bytes_new_with_free_func(
                kept->data(), kept->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, kept),
            g_bytes_unref);
        GRef<JSCValue> value = GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context_.get(), bytes.get()));
        webkit_script_message_reply_return_value(reply_, value.get());
        release();
    }

    void fail(std::string message) override
    {
        if (!reply_)
            return;
        webkit_script_message_reply_return_error_message(reply_, message.c_str());
        release();
    }

private:
    void release()
    {
        webkit_script_message_reply_unref(reply_);
        reply_ = nullptr;
    }

    WebKitScriptMessageReply* reply_;
    GRef<JSCContext> context_;
};

// A post is one text: the page's token, a line break, then the queue's commands. A text,
// not an object: WebKit hands an object over as a JavaScript object built in the shell's
// process, which costs a post several times what the same characters cost as one string.
std::optional<PagePost> readPost(JSCValue* message)
{
    if (!jsc_value_is_string(message))
        return std::nullopt;
    GCharPtr text(jsc_value_to_string(message));
    if (!text)
        return std::nullopt;
    std::string_view post(text.get());
    size_t lineBreak = post.find('\n');
    if (lineBreak == std::string_view::npos || lineBreak == 0)
        return std::nullopt;
    return PagePost{std::string(post.substr(0, lineBreak)), std::string(post.substr(lineBreak + 1))};
}

}  // namespace

WebKitBridgePosts::~WebKitBridgePosts()
{
    unregister();
}

void WebKitBridgePosts::setReceiver(PagePostReceiver* receiver)
{
    receiver_ = receiver;
    if (!receiver_) {
        unregister();
        return;
    }
    if (handler_)
        return;
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    handler_ = g_signal_connect(content_, signal.c_str(), G_CALLBACK(onMessage), this);
}

void WebKitBridgePosts::unregister()
{
    if (!handler_)
        return;
    g_signal_handler_disconnect(content_, handler_);
    webkit_user_content_manager_unregister_script_message_handler(content_, kHandlerName, nullptr);
    handler_ = 0;
}

void WebKitBridgePosts::didCommit()
{
    if (receiver_)
        receiver_->pageDidCommit();
}

gboolean WebKitBridgePosts::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer data)
{
    auto* self = static_cast<WebKitBridgePosts*>(data);
    auto answer = std::make_unique<WebKitPostReply>(reply, jsc_value_get_context(message));
    auto post = readPost(message);
    if (!post) {
        answer->fail("A bridge post is a text: the page's token, a line break, then the queue.");
        return TRUE;
    }
    if (!self->receiver_) {
        answer->fail("The shell takes no posted commands now.");
        return TRUE;
    }
    self->receiver_->pageDidPost(std::move(*post), std::move(answer));
    return TRUE;
}

}  // namespace zarvel::platform::linux_backend
