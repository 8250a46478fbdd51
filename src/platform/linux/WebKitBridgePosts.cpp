#include "platform/linux/WebKitBridgePosts.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>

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
        GRef<JSCValue> value = GRef<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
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

std::optional<std::string> stringMember(JSCValue* object, const char* name)
{
    GRef<JSCValue> member = GRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!member || !jsc_value_is_string(member.get()))
        return std::nullopt;
    GCharPtr text(jsc_value_to_string(member.get()));
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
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
    std::optional<std::string> page;
    std::optional<std::string> queue;
    if (jsc_value_is_object(message)) {
        page = stringMember(message, "page");
        queue = stringMember(message, "queue");
    }
    if (!page || !queue) {
        answer->fail("A bridge post is an object with the texts \"page\" and \"queue\".");
        return TRUE;
    }
    if (!self->receiver_) {
        answer->fail("The shell takes no posted commands now.");
        return TRUE;
    }
    self->receiver_->pageDidPost(PagePost{std::move(*page), std::move(*queue)}, std::move(answer));
    return TRUE;
}

}  // namespace zarvel::platform::linux_backend
