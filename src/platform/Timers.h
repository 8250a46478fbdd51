#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zarvel::platform {

// Calls run once, later, on the main thread.
class Timers {
public:
    // A call not yet run; destroying the handle cancels it, so whoever scheduled a call on
    // itself cancels it by going away.
    class Call {
    public:
        virtual ~Call() = default;
    };
    using Handle = std::unique_ptr<Call>;

    virtual ~Timers() = default;
    [[nodiscard]] virtual Handle runAfter(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
};

}  // namespace zarvel::platform
