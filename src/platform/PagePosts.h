#pragma once

#include <memory>
#include <string>

namespace zarvel::platform {

// The answer to one message the page posted. Exactly one of the two is called, once; a
// reply dropped unanswered leaves the page waiting.
class PostReply {
public:
    virtual ~PostReply() = default;
    // Settles the page's post with this text.
    virtual void reply(std::string text) = 0;
    // Rejects the page's post with this message.
    virtual void fail(std::string message) = 0;
};

// One message the page posted to the bridge: the page's own load token (which document sent
// it) and the queue text, in the form the page's fetch answers.
struct PagePost {
    std::string page;
    std::string queueText;
};

// Who takes the bridge's posts from the page: the faster path the page library uses when
// the web view offers it, beside the navigation signal every page library can use.
class PagePostReceiver {
public:
    virtual ~PagePostReceiver() = default;
    virtual void pageDidPost(PagePost post, std::unique_ptr<PostReply> reply) = 0;
    // A new document has replaced the page: whatever was meant for the old one is dropped.
    virtual void pageDidCommit() = 0;
};

}  // namespace zarvel::platform
