#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/SimEventKinds.h"

namespace zarvel::cli {

// Plays a script of platform events at given times: one JSON object per line,
//   {"at": 500, "event": "focus-lost"}
// with "at" in milliseconds after start() and "event" one of the kinds added to the player.
// A kind checks its own fields when the script is loaded, so that a mistake in a script is
// reported before the app starts rather than when its time comes. Features add their kinds
// (sensor readings, dialog answers) with addKind.
class SimEventPlayer {
public:
    using Event = nlohmann::json;
    struct Kind {
        // Answers what is wrong with the event's fields, or nothing.
        std::function<std::optional<std::string>(const Event&)> check;
        std::function<void(const Event&)> play;
    };
    // Runs the callback once after the delay, on the main loop.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

    void addKind(std::string name, Kind kind);
    bool hasKind(std::string_view name) const { return kinds_.count(std::string(name)) != 0; }

    // Reads a script; on a mistake answers "<source>:<line>: <what>" and keeps nothing.
    std::optional<std::string> load(std::string_view script, std::string_view sourceName);

    // Plays the events in time order (events with the same time in script order), each
    // scheduled when the one before it has been played.
    void start(Scheduler scheduler);

    size_t eventCount() const { return events_.size(); }
    size_t playedCount() const { return next_; }

private:
    struct Timed {
        std::chrono::milliseconds at;
        Event event;
    };
    void scheduleNext();

    std::map<std::string, Kind> kinds_;
    std::vector<Timed> events_;
    size_t next_ = 0;
    Scheduler scheduler_;
    std::chrono::steady_clock::time_point startTime_;
};

// Field checks the kinds share.
using platform::sim::requireInteger;
using platform::sim::requireString;

}  // namespace zarvel::cli
