#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "platform/Log.h"

namespace zarvel::cli {

// Passes every line on to another log, then shows it to an observer (the command line's
// screenshots taken on a log line).
class ObservedLog : public platform::Log {
public:
    ObservedLog(platform::Log& next, std::function<void(std::string_view)> observer)
        : next_(next), observer_(std::move(observer))
    {
    }

    void write(std::string_view line) override
    {
        next_.write(line);
        if (observer_)
            observer_(line);
    }

private:
    platform::Log& next_;
    std::function<void(std::string_view)> observer_;
};

}  // namespace zarvel::cli
