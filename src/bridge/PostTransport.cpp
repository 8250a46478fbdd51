#include "bridge/PostTransport.h"

#include <exception>

#include "bridge/JsonText.h"
#include "bridge/PluginResult.h"

namespace zarvel {

namespace {

// A callback answer as [callbackId, success, status, keepCallback, message(, cast)], the
// flags as 1 or 0; any other script as its text. The id goes in between quotes as it is:
// readCallbackString takes only ids that need no escaping in JSON.
void appendEntry(std::string& unit, const std::string& statement)
{
    auto answer = PluginResult::readCallbackString(statement);
    if (!answer) {
        unit += toJsonText(Value(statement));
        return;
    }
    unit += "[\"";
    unit += answer->callbackId;
    unit += answer->success ? "\",1," : "\",0,";
    unit += std::to_string(answer->status);
    unit += answer->keepCallback ? ",1," : ",0,";
    unit += answer->message;
    if (answer->cast) {
        unit += ',';
        unit += toJsonText(Value(std::string(*answer->cast)));
    }
    unit += ']';
}

// [seq, page, entry...]; the page is null in a reply, which only the posting document receives.
std::string writeUnit(const std::string* page, uint64_t seq, const std::vector<std::string>& statements)
{
    size_t length = 64 + (page ? page->size() : 0);
    for (const auto& statement : statements)
        length += statement.size() + 16;
    std::string unit;
    unit.reserve(length);
    unit += '[';
    unit += std::to_string(seq);
    unit += ',';
    unit += page ? toJsonText(Value(*page)) : "null";
    for (const auto& statement : statements) {
        unit += ',';
        appendEntry(unit, statement);
    }
    unit += ']';
    return unit;
}

}  // namespace

PostTransport::PostTransport(std::shared_ptr<PageChannel> channel, CommandQueue& queue)
    : channel_(std::move(channel)), queue_(queue)
{
}

PostTransport::~PostTransport()
{
    channel_->setDelivery({});
}

std::string PostTransport::unitText(const std::string& page, uint64_t seq, const std::vector<std::string>& statements)
{
    return writeUnit(&page, seq, statements);
}

std::string PostTransport::replyText(uint64_t seq, const std::vector<std::string>& statements)
{
    return writeUnit(nullptr, seq, statements);
}

void PostTransport::pageDidPost(platform::PagePost post, std::unique_ptr<platform::PostReply> reply)
{
    // A post that was on its way while its document was replaced: its commands still run
    // (a last save must not be lost), but what they answer has nobody to go to.
    if (gone_.contains(post.page)) {
        queue_.executeCommandLines(post.queueText);
        channel_->takeCollected();
        reply->fail(kGoneMessage);
        return;
    }
    adopt(post.page);
    try {
        queue_.executeCommandLines(post.queueText);
    } catch (const std::exception& error) {
        // The commands that ran before the failure have answered; the page hears of the
        // failure, never a success.
        channel_->takeCollected();
        reply->fail(std::string("The bridge failed to run the posted commands: ") + error.what());
        return;
    }
    reply->reply(replyText(nextSeq_++, channel_->takeCollected()));
}

void PostTransport::adopt(const std::string& page)
{
    if (page == page_)
        return;
    page_ = page;
    nextSeq_ = 0;
    channel_->setDelivery([this](std::vector<std::string> statements) { deliver(std::move(statements)); });
}

void PostTransport::deliver(std::vector<std::string> statements)
{
    if (statements.empty())
        return;
    channel_->callWithText(kReceiveBody, unitText(page_, nextSeq_++, statements));
}

void PostTransport::pageDidCommit()
{
    // Until the new document posts, scripts go to it as they would to any page.
    if (!page_.empty())
        gone_.insert(page_);
    page_.clear();
    nextSeq_ = 0;
    channel_->setDelivery({});
}

}  // namespace zarvel
