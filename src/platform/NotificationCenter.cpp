/*
 * Keeps observers in a map keyed by increasing ids and delivers each post synchronously to those
 * subscribed under its name, in id order. Subscriptions hold a weak pointer to a shared cell
 * holding the centre, so one that outlives the centre finds the cell gone and removes nothing.
 */
#include "platform/NotificationCenter.h"

#include <utility>
#include <vector>

namespace zarvel::platform {

// The source is left with no centre and id 0, so its destructor removes nothing.
NotificationCenter::Subscription::Subscription(Subscription&& other) noexcept
    : center_(std::exchange(other.center_, {})), id_(std::exchange(other.id_, 0))
{
}

NotificationCenter::Subscription& NotificationCenter::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The observation held so far ends before the other one is taken over.
        reset();
        center_ = std::exchange(other.center_, {});
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

NotificationCenter::Subscription::~Subscription()
{
    reset();
}

void NotificationCenter::Subscription::reset()
{
    if (auto center = center_.lock())
        (*center)->remove(id_);
    center_.reset();
    id_ = 0;
}

NotificationCenter::NotificationCenter() : self_(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Subscription NotificationCenter::observe(std::string name, Handler handler)
{
    // Ids start at 1 and only grow, so map order is subscription order and no live observer has id
    // 0.
    uint64_t id = nextId_++;
    observers_.emplace(id, Observer{std::move(name), std::make_shared<Handler>(std::move(handler))});
    return Subscription(self_, id);
}

void NotificationCenter::post(const std::string& name, std::any object)
{
    Notification notification{name, std::move(object)};
    // Observers may subscribe or unsubscribe while being notified: deliver to the ones
    // present now, and skip any that went away in the meantime.
    std::vector<std::pair<uint64_t, std::weak_ptr<Handler>>> targets;
    // A snapshot: observers added during this post are not called for it.
    for (const auto& [id, observer] : observers_) {
        if (observer.name == name)
            targets.emplace_back(id, observer.handler);
    }
    for (const auto& [id, weakHandler] : targets) {
        // An observer removed by an earlier handler of this post is skipped; the locked handler
        // stays alive through its own call even if its subscription is removed inside it.
        if (!observers_.count(id))
            continue;
        if (auto handler = weakHandler.lock())
            (*handler)(notification);
    }
}

void NotificationCenter::remove(uint64_t id)
{
    // Erasing an id that is already gone does nothing.
    observers_.erase(id);
}

}  // namespace zarvel::platform
