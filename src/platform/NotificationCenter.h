#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zarvel::platform {

// Names of the application notifications that plugins observe.
namespace notification {
inline constexpr const char* kWillTerminate = "UIApplicationWillTerminateNotification";
inline constexpr const char* kMemoryWarning = "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kHandleOpenURL = "ZVPluginHandleOpenURLNotification";
inline constexpr const char* kDidEnterBackground = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kWillEnterForeground = "UIApplicationWillEnterForegroundNotification";
}  // namespace notification

struct Notification {
    std::string name;
    std::any object;  // for an open-URL notification: the URL as std::string
};

// The in-process notification centre: observers subscribe by name, posts are delivered
// synchronously, in subscription order, on the thread that posts (the main thread).
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // Keeps an observation alive; destroying it removes the observer, and so does
    // assigning another subscription (or an empty one) over it.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

        // Removes the observer now; harmless when there is none.
        void reset();

    private:
        friend class NotificationCenter;
        Subscription(std::weak_ptr<NotificationCenter*> center, uint64_t id) : center_(std::move(center)), id_(id) {}
        std::weak_ptr<NotificationCenter*> center_;
        uint64_t id_ = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] Subscription observe(std::string name, Handler handler);
    void post(const std::string& name, std::any object = {});

private:
    void remove(uint64_t id);

    struct Observer {
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::map<uint64_t, Observer> observers_;
    uint64_t nextId_ = 1;
    // Lets subscriptions outlive the centre safely.
    std::shared_ptr<NotificationCenter*> self_;
};

}  // namespace zarvel::platform
