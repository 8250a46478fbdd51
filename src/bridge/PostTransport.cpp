#include "bridge/PostTransport.h"

#include <exception>

#include "bridge/JsonText.h"
#include "bridge/PluginResult.h"

namespace zarvel {

namespace {

void appendEntry(std::string& unit, const std::string& statement)
{
    auto answer = PluginResult::readCallbackString(statement);
    if (!answer) {
        unit += "{\"script\":";
        unit += toJsonText(Value(statement));
        unit += '}';
        return;
    }
    unit += "{\"callback\":";
    unit += toJsonText(Value(std::string(answer->callbackId)));
    unit += answer->success ? ",\"success\":true" : ",\"success\":false";
    if (answer->cast) {
        unit += ",\"cast\":";
        unit += toJsonText(Value(std::string(*answer->cast)));
    }
    unit += ",\"result\":";
    unit += answer->json;
    unit += '}';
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
    size_t length = page.size() + 64;
    for (const auto& statement : statements)
        length += statement.size() + 64;
    std::string unit;
    unit.reserve(length);
    unit += "{\"page\":";
    unit += toJsonText(Value(page));
    unit += ",\"seq\":";
    unit += std::to_string(seq);
    unit += ",\"entries\":[";
    for (size_t i = 0; i < statements.size(); ++i) {
        if (i)
            unit += ',';
        appendEntry(unit, statements[i]);
    }
    unit += "]}";
    return unit;
}

void PostTransport::pageDidPost(platform::PagePost post, std::unique_ptr<platform::PostReply> reply)
{
    // A post that was on its way while its document was replaced: its commands still run
    // (a last save must not be lost), but what they answer has nobody to go to.
    if (gone_.contains(post.page)) {
        queue_.executeQueuedCommands(post.queueText);
        channel_->takeCollected();
        reply->fail(kGoneMessage);
        return;
    }
    adopt(post.page);
    try {
        queue_.executeQueuedCommands(post.queueText);
    } catch (const std::exception& error) {
        // The commands that ran before the failure have answered; the page hears of the
        // failure, never a success.
        channel_->takeCollected();
        reply->fail(std::string("The bridge failed to run the posted commands: ") + error.what());
        return;
    }
    reply->reply(unitText(page_, nextSeq_++, channel_->takeCollected()));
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
