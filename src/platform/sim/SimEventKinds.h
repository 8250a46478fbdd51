#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zarvel::platform::sim {

class SimDevice;

// The kinds of scripted event (`zarvel run --device sim --sim-events FILE`) that simulated
// areas add themselves, next to the backend they drive:
//
//     // platform/sim/SimAudio.cpp
//     ZV_REGISTER_SIM_EVENT("audio-end", checkAudioEnd, playAudioEnd);
//
// `check` reads the event's fields when the script is loaded and answers what is wrong with
// them, or nothing; `play` acts on the simulated device when the event's time comes. Put
// the registration in the source file of a registered device area (ZV_REGISTER_DEVICE_AREA):
// that file is always linked in.
struct SimEventKind {
    using Event = nlohmann::json;
    std::function<std::optional<std::string>(const Event&)> check;
    std::function<void(SimDevice&, const Event&)> play;
};

class SimEventKinds {
public:
    static SimEventKinds& shared();

    void add(std::string name, SimEventKind kind) { kinds_[std::move(name)] = std::move(kind); }
    const std::map<std::string, SimEventKind>& all() const { return kinds_; }

private:
    std::map<std::string, SimEventKind> kinds_;
};

struct SimEventRegistration {
    SimEventRegistration(const char* name, SimEventKind kind) { SimEventKinds::shared().add(name, std::move(kind)); }
};

// Field checks the kinds share: a non-empty text, and a whole number in a range.
std::optional<std::string> requireString(const SimEventKind::Event& event, const char* field);
std::optional<std::string> requireInteger(const SimEventKind::Event& event, const char* field, long minimum,
                                          long maximum);

}  // namespace zarvel::platform::sim

#define ZV_SIM_EVENT_CONCAT_(a, b) a##b
#define ZV_SIM_EVENT_NAME_(line) ZV_SIM_EVENT_CONCAT_(zvSimEventKind_, line)
// Registers a scripted event kind: its name, its field check (may be {}), and what it does.
#define ZV_REGISTER_SIM_EVENT(name, check, play) \
    static const ::zarvel::platform::sim::SimEventRegistration ZV_SIM_EVENT_NAME_(__LINE__)(name, {check, play})
