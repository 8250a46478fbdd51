#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "platform/Audio.h"
#include "platform/sim/SimTimers.h"

namespace zarvel::platform::sim {

// An audio session whose activation a test can make fail.
class SimAudioSession : public AudioSession {
public:
    void setCategory(Category newCategory) override { category = newCategory; }
    std::optional<AudioFailure> setActive(bool newActive) override
    {
        if (newActive && activationFailure)
            return activationFailure;
        active = newActive;
        return std::nullopt;
    }

    std::optional<Category> category;
    bool active = false;
    std::optional<AudioFailure> activationFailure;
};

class SimAudioPlayer;
class SimAudioRecorder;

// Sound without a sound card. Players read the real duration of their file (GStreamer's
// discoverer needs no output) and play on the simulated clock: in tests time passes when
// the test advances the timers; in a running app, in real time, as the timers do.
// Recorders write a silent .wav file as long as the recording lasted. Tests (or scripted
// events) end a sound or a recording early, successfully or not, by its media id.
class SimAudio : public Audio {
public:
    explicit SimAudio(SimTimers& timers) : timers_(timers) {}

    AudioSession& session() override { return simSession; }
    std::unique_ptr<AudioPlayer> playerWithContentsOfFile(const std::string& path) override;
    MadeRecorder recorderWithFile(const std::string& path) override;

    // Ends every sound and recording of the media id as the platform would when it stops
    // them itself; answers how many there were.
    int finish(const std::string& mediaId, bool successfully);
    // Breaks off every recording of the media id as a failing input or encoder would; answers
    // how many there were.
    int breakOff(const std::string& mediaId, const AudioFailure& error);
    // Whether recording is possible at all; a test turns it off.
    bool canRecord() override { return recordingSupported; }
    bool recordingSupported = true;
    // What every new recorder fails with (no microphone, a refused one); a test sets it.
    std::optional<AudioFailure> inputFailure;
    // The players that exist now, prepared or not.
    size_t playerCount() const { return players_.size(); }

    // The time on the simulated clock.
    std::chrono::milliseconds now() const;
    Timers& timers() { return timers_; }

    void add(SimAudioPlayer* player) { players_.insert(player); }
    void remove(SimAudioPlayer* player) { players_.erase(player); }
    void add(SimAudioRecorder* recorder) { recorders_.insert(recorder); }
    void remove(SimAudioRecorder* recorder) { recorders_.erase(recorder); }

    SimAudioSession simSession;
    // Samples per second of the files recorders write.
    static constexpr int kRecordingRate = 8000;

private:
    SimTimers& timers_;
    std::set<SimAudioPlayer*> players_;
    std::set<SimAudioRecorder*> recorders_;
};

// Writes `seconds` of silence as a 16-bit mono .wav file, beside the path first and then
// in its place; false when it cannot.
bool writeSilentWav(const std::string& path, double seconds, int rate);

}  // namespace zarvel::platform::sim
