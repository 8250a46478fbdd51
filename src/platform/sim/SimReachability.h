#pragma once

#include "platform/Reachability.h"

namespace zarvel::platform::sim {

// A route whose status the test (or a scripted event) sets.
class SimReachability : public ReachabilityMonitor {
public:
    using ReachabilityMonitor::ReachabilityMonitor;

    // Posts the change while the notifier runs; setting the same status again posts nothing.
    void setStatus(NetworkStatus status)
    {
        if (status == status_)
            return;
        status_ = status;
        statusChanged();
    }
    NetworkStatus currentReachabilityStatus() const override { return status_; }

private:
    // Online by default, like a simulator on a connected machine.
    NetworkStatus status_ = NetworkStatus::ReachableViaWiFi;
};

}  // namespace zarvel::platform::sim
