#pragma once

#include "platform/NotificationCenter.h"

namespace zarvel::platform {

// How the route to the internet goes, as far as the monitor can tell.
enum class NetworkStatus : int {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaCellular = 2,
};

// Posted on the main thread with the monitor (ReachabilityMonitor*) as the object.
inline constexpr const char* kReachabilityChanged = "kNetworkReachabilityChangedNotification";

// The monitor of the route to the internet. Its status can be read at any time without
// waiting; changes are posted only while its notifier runs. A monitor that cannot
// determine the route reports not reachable.
class ReachabilityMonitor {
public:
    explicit ReachabilityMonitor(NotificationCenter& notifications) : notifications_(notifications) {}
    virtual ~ReachabilityMonitor() = default;
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    bool startNotifier()
    {
        notifying_ = true;
        return true;
    }
    void stopNotifier() { notifying_ = false; }
    bool isNotifying() const { return notifying_; }

    virtual NetworkStatus currentReachabilityStatus() const = 0;

protected:
    // Backends call this when the status changed.
    void statusChanged()
    {
        if (notifying_)
            notifications_.post(kReachabilityChanged, this);
    }

private:
    NotificationCenter& notifications_;
    bool notifying_ = false;
};

}  // namespace zarvel::platform
