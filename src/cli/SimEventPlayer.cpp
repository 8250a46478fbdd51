/*
 * Checks a whole script up front, sorts it into a time-ordered list, and then replays it one event
 * at a time through the caller's scheduler. Each scheduled callback plays its event and then
 * schedules the next one. Because of this chain, only one event is waiting on the main loop at any
 * moment. addKind must come before load, since load rejects any event name it does not know.
 */
#include "cli/SimEventPlayer.h"

#include <algorithm>

namespace zarvel::cli {

void SimEventPlayer::addKind(std::string name, Kind kind)
{
    kinds_[std::move(name)] = std::move(kind);
}

std::optional<std::string> SimEventPlayer::load(std::string_view script, std::string_view sourceName)
{
    std::vector<Timed> events;
    size_t lineNumber = 0;
    size_t position = 0;
    // The test uses <= so that a last line without a newline is still read. A trailing newline
    // yields one empty line, which the blank check skips.
    while (position <= script.size()) {
        size_t end = script.find('\n', position);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        auto problem = [&](const std::string& what) {
            return std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " + what;
        };
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;

        // Parsing with exceptions off marks bad text as discarded instead of throwing.
        Event event = Event::parse(line, nullptr, false);
        if (event.is_discarded() || !event.is_object())
            return problem("not a JSON object");
        auto at = event.find("at");
        // Fractions, negatives and strings are all refused here, so 1.5 and -1 fail while 0
        // passes.
        if (at == event.end() || !at->is_number_integer() || at->get<long long>() < 0)
            return problem("\"at\" must be a whole number of milliseconds, 0 or more");
        auto name = event.find("event");
        if (name == event.end() || !name->is_string())
            return problem("\"event\" must name an event");
        auto kind = kinds_.find(name->get<std::string>());
        if (kind == kinds_.end())
            return problem("unknown event \"" + name->get<std::string>() + "\"");
        if (kind->second.check) {
            if (auto wrong = kind->second.check(event))
                return problem(*wrong);
        }
        events.push_back({std::chrono::milliseconds(at->get<long long>()), std::move(event)});
    }
    // Ties keep their script order: lines at 500 A, 100 B and 500 C play as B, A, C.
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    // Events replace the old list only after every line has passed, so a failed load keeps
    // nothing.
    events_ = std::move(events);
    next_ = 0;
    return std::nullopt;
}

void SimEventPlayer::start(Scheduler scheduler)
{
    scheduler_ = std::move(scheduler);
    startTime_ = std::chrono::steady_clock::now();
    next_ = 0;
    scheduleNext();
}

void SimEventPlayer::scheduleNext()
{
    if (next_ >= events_.size())
        return;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_);
    // Each delay is measured from start, not from the previous event, so an event that is already
    // late runs at once. For example, an event at 500 with 620 elapsed gets a delay of 0.
    auto delay = std::max(std::chrono::milliseconds(0), events_[next_].at - elapsed);
    scheduler_(delay, [this] {
        const Event& event = events_[next_].event;
        // The counter moves before play, so a play that reads playedCount sees its own event
        // counted.
        ++next_;
        kinds_.at(event.at("event").get<std::string>()).play(event);
        scheduleNext();
    });
}

}  // namespace zarvel::cli
