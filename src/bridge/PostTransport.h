#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/CommandQueue.h"
#include "bridge/PageChannel.h"
#include "platform/PagePosts.h"

namespace zarvel {

// The bridge's post path, for the page library that uses it: the page posts its queue and
// the reply carries what running it wrote. The commands run exactly as a flush runs a
// fetched queue; the `zar` signal and the pull stay as they are for every other page.
//
// A post is the page's token, a line break, then the commands of its queue one to a line,
// each as the list [className, methodName, arguments, options] (JSON text never holds a raw
// line break), so each command decodes on its own as in a flush, and nothing is encoded twice.
//
// What reaches the page goes as units of JSON text, [seq, page, entry...]: a callback
// answer is data, [callbackId, success, status, keepCallback, message(, cast)], that the
// page library hands to the same dispatch as its callbackSuccess and callbackError; any
// other script is its text, run in its place. Once a page has posted, the scripts written
// outside a post (answers that come later, pushed events) go as units too, through a fixed
// function of the page library, numbered with the replies: replies and evaluations are not
// ordered against each other on their way to the page, so the page library runs the units
// in the order of their numbers. Units sent that way carry the token of the document they
// are meant for; one for a document that has gone is dropped here, and by the page library
// when it arrives at another document all the same. A reply can only reach the document
// that posted, and its page is null. Every unit is as short as it can be read: WebKit's
// cost of carrying a text grows with its length, and a thousand answers are a long text.
class PostTransport : public platform::PagePostReceiver {
public:
    // What the page library runs for a unit sent outside a reply.
    static constexpr const char* kReceiveBody =
        "if (window.Zarvel && typeof Zarvel._receive === 'function') Zarvel._receive(text);";
    // The rejection of a post from a document that has been replaced.
    static constexpr const char* kGoneMessage = "The page that posted these commands has been replaced.";

    PostTransport(std::shared_ptr<PageChannel> channel, CommandQueue& queue);
    ~PostTransport() override;
    PostTransport(const PostTransport&) = delete;
    PostTransport& operator=(const PostTransport&) = delete;

    void pageDidPost(platform::PagePost post, std::unique_ptr<platform::PostReply> reply) override;
    void pageDidCommit() override;

    // The unit text for these statements, as the page library reads it: sent on its own to
    // the document `page`, or as a reply.
    static std::string unitText(const std::string& page, uint64_t seq, const std::vector<std::string>& statements);
    static std::string replyText(uint64_t seq, const std::vector<std::string>& statements);

private:
    void adopt(const std::string& page);
    void deliver(std::vector<std::string> statements);

    std::shared_ptr<PageChannel> channel_;
    CommandQueue& queue_;
    // The document that posted last, and the number of the next unit for it.
    std::string page_;
    uint64_t nextSeq_ = 0;
    // Documents that have been replaced.
    std::set<std::string> gone_;
};

}  // namespace zarvel
