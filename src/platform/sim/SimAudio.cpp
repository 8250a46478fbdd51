/*
 * Sound players and recorders for the simulated device. Each one adds itself to its SimAudio in
 * its constructor and removes itself in its destructor, so SimAudio::finish and breakOff can find
 * live ones by media id. A player times playback on SimAudio's clock: startFrom records an anchor
 * time and schedules reachedEnd for the time left, and the position is worked out from that
 * anchor. A recorder notes when it started and, when it ends, writes a silent .wav file of the
 * elapsed length through writeSilentWav.
 */
#include "platform/sim/SimAudio.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/SoundProbe.h"

namespace zarvel::platform::sim {

using std::chrono::milliseconds;

class SimAudioPlayer : public AudioPlayer {
public:
    // Registers with audio for its whole life, so the SimAudio must outlive the player.
    SimAudioPlayer(SimAudio& audio, std::string path) : audio_(audio), path_(std::move(path)) { audio_.add(this); }
    ~SimAudioPlayer() override { audio_.remove(this); }

    // done is called before this returns, with nullopt or the probe's failure.
    void prepareToPlay(PreparedHandler done) override { done(prepare()); }

    void play() override
    {
        // When the file cannot be probed, play does nothing; the loop count is reset on each play.
        if (prepare())
            return;
        playing_ = true;
        loopsLeft_ = loops_;
        startFrom(position_);
    }

    void pause() override { halt(); }
    void stop() override { halt(); }
    bool isPlaying() const override { return playing_; }

    double currentTime() override
    {
        if (!playing_)
            return position_;
        // The clock is in milliseconds: with a position of 2.0 s anchored at 10000 ms and now at
        // 11500 ms this gives 3.5 s, capped at the duration.
        double elapsed = double((audio_.now() - anchor_).count()) / 1000.0;
        return std::min(position_ + elapsed, duration_);
    }

    void setCurrentTime(double seconds) override
    {
        double time = std::clamp(seconds, 0.0, duration_);
        // While playing, the timer is rescheduled from the new time; otherwise only the position
        // moves.
        if (playing_)
            startFrom(time);
        else
            position_ = time;
    }

    double duration() const override { return duration_; }
    void setNumberOfLoops(int loops) override { loops_ = loops; }

    // The platform stops the sound itself.
    void finish(bool successfully)
    {
        if (!playing_)
            return;
        // halt stores the current position first, then the position is rewound to 0 before the
        // report.
        halt();
        position_ = 0;
        reportFinished(successfully);
    }

private:
    std::optional<AudioFailure> prepare()
    {
        // A successful probe is cached with its duration; a failed one is not, so the next call
        // probes again.
        if (!prepared_) {
            auto facts = probeSoundFile(path_);
            if (!facts.playable)
                return facts.failure;
            duration_ = facts.duration;
            prepared_ = true;
        }
        return std::nullopt;
    }

    void startFrom(double time)
    {
        position_ = time;
        anchor_ = audio_.now();
        // Rounding up keeps the end from coming early: 2.0004 s left becomes 2001 ms.
        auto left = milliseconds(static_cast<long long>(std::ceil((duration_ - time) * 1000.0)));
        end_ = audio_.timers().runAfter(left, [this] { reachedEnd(); });
    }

    void reachedEnd()
    {
        // A negative count loops for ever, since it is never decremented. With setNumberOfLoops(2)
        // the sound plays three times: 2 becomes 1, 1 becomes 0, and then finish runs.
        if (loopsLeft_ != 0) {
            if (loopsLeft_ > 0)
                --loopsLeft_;
            return startFrom(0);
        }
        finish(true);
    }

    void halt()
    {
        // currentTime reads playing_, so the position must be taken before playing_ is cleared.
        position_ = currentTime();
        playing_ = false;
        end_.reset();
    }

    SimAudio& audio_;
    std::string path_;
    bool prepared_ = false;
    bool playing_ = false;
    double duration_ = 0;
    double position_ = 0;  // at the anchor, while playing
    milliseconds anchor_{0};
    int loops_ = 0;
    int loopsLeft_ = 0;
    Timers::Handle end_;
};

class SimAudioRecorder : public AudioRecorder {
public:
    SimAudioRecorder(SimAudio& audio, std::string path) : audio_(audio), path_(std::move(path)) { audio_.add(this); }
    ~SimAudioRecorder() override
    {
        audio_.remove(this);
        // A recorder dropped while recording still leaves its file, but reports nothing.
        if (recording_)
            writeFile();
    }

    void record() override
    {
        recording_ = true;
        started_ = audio_.now();
        // A plain record has no time limit; calling it again restarts the clock the length is
        // measured from.
        limit_.reset();
    }

    // The simulated input delivers at once: the length is the time recorded.
    void recordForDuration(double seconds) override
    {
        record();
        // 1.5 s becomes a 1500 ms limit.
        auto length = milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
        limit_ = audio_.timers().runAfter(length, [this] {
            limit_.reset();
            stop();
        });
    }

    // The file is complete at once; the end is reported from the main loop, as a platform
    // recorder reports it.
    void stop() override
    {
        if (!recording_)
            return;
        limit_.reset();
        bool written = writeFile();
        recording_ = false;
        // The zero-delay report is held in report_ and runs after stop has returned with the state
        // already updated.
        report_ = audio_.timers().runAfter(milliseconds(0), [this, written] { reportFinished(written); });
    }

    bool isRecording() const override { return recording_; }
    double currentTime() const override
    {
        return recording_ ? double((audio_.now() - started_).count()) / 1000.0 : 0.0;
    }

    void finish(bool successfully)
    {
        if (!recording_)
            return;
        limit_.reset();
        // An unsuccessful finish writes no file because of the short-circuit, and reports false.
        bool written = successfully && writeFile();
        recording_ = false;
        reportFinished(written);
    }

    void breakOff(const AudioFailure& error)
    {
        if (!recording_)
            return;
        limit_.reset();
        recording_ = false;
        // No file is written for a broken-off recording.
        reportEncodeError(error);
    }

private:
    bool writeFile()
    {
        double seconds = double((audio_.now() - started_).count()) / 1000.0;
        return writeSilentWav(path_, seconds, SimAudio::kRecordingRate);
    }

    SimAudio& audio_;
    std::string path_;
    bool recording_ = false;
    milliseconds started_{0};
    Timers::Handle limit_;
    Timers::Handle report_;
};

std::unique_ptr<AudioPlayer> SimAudio::playerWithContentsOfFile(const std::string& path)
{
    return std::make_unique<SimAudioPlayer>(*this, path);
}

Audio::MadeRecorder SimAudio::recorderWithFile(const std::string& path)
{
    // The extension is lowered first, so "take.WAV" is accepted. A bare file name has an empty
    // folder path, which access rejects.
    std::filesystem::path file(path);
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension != ".wav")
        return {nullptr, "the simulated device records .wav files only"};
    if (inputFailure)
        return {nullptr, *inputFailure};
    if (::access(file.parent_path().c_str(), W_OK) != 0)
        return {nullptr, "the folder of the file cannot be written"};
    return {std::make_unique<SimAudioRecorder>(*this, path), {}};
}

int SimAudio::finish(const std::string& mediaId, bool successfully)
{
    // Copies: a report may let the player or recorder go.
    std::vector<SimAudioPlayer*> players;
    std::vector<SimAudioRecorder*> recorders;
    // Both lists are collected before any report, and each entry is checked again before use,
    // since a report may destroy another player or recorder. The count answered includes entries
    // gone by then.
    for (auto* player : players_)
        if (player->mediaId == mediaId && player->isPlaying())
            players.push_back(player);
    for (auto* recorder : recorders_)
        if (recorder->mediaId == mediaId && recorder->isRecording())
            recorders.push_back(recorder);
    for (auto* player : players)
        if (players_.count(player))
            player->finish(successfully);
    for (auto* recorder : recorders)
        if (recorders_.count(recorder))
            recorder->finish(successfully);
    return int(players.size() + recorders.size());
}

int SimAudio::breakOff(const std::string& mediaId, const AudioFailure& error)
{
    std::vector<SimAudioRecorder*> recorders;
    for (auto* recorder : recorders_)
        if (recorder->mediaId == mediaId && recorder->isRecording())
            recorders.push_back(recorder);
    for (auto* recorder : recorders)
        if (recorders_.count(recorder))
            recorder->breakOff(error);
    return int(recorders.size());
}

// g_main_depth is above zero only while a GLib main loop is dispatching, as in a running app;
// tests that call outside a loop read the simulated timers instead.
milliseconds SimAudio::now() const
{
    // The timers run in real time while a main loop dispatches them, so the clock does too.
    if (g_main_depth() > 0)
        return milliseconds(g_get_monotonic_time() / 1000);
    return timers_.now();
}

bool writeSilentWav(const std::string& path, double seconds, int rate)
{
    // Negative lengths give no samples. 1.5 s at 8000 Hz is 12000 samples and 24000 data bytes, so
    // the RIFF size field is 36 + 24000.
    auto samples = static_cast<uint32_t>(std::max(0.0, seconds) * rate);
    uint32_t dataBytes = samples * 2;
    auto little = [](std::vector<char>& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((value >> (8 * i)) & 0xff));
    };
    std::vector<char> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // 36 counts the header bytes after this field: "WAVE", the 8-byte fmt chunk header, its
    // 16-byte body and the 8-byte data chunk header.
    little(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    little(header, 16, 4);
    little(header, 1, 2);  // PCM
    little(header, 1, 2);  // mono
    little(header, uint32_t(rate), 4);
    // Byte rate and block alignment follow from 16-bit mono: two bytes per sample.
    little(header, uint32_t(rate) * 2, 4);
    little(header, 2, 2);
    little(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    little(header, dataBytes, 4);

    // The data is written beside the path and renamed into place, so the path never holds a
    // half-written file. A failed flush removes the partial file and answers false.
    std::string beside = path + ".part";
    {
        std::ofstream out(beside, std::ios::binary | std::ios::trunc);
        out.write(header.data(), std::streamsize(header.size()));
        std::vector<char> silence(dataBytes, 0);
        out.write(silence.data(), std::streamsize(silence.size()));
        if (!out.flush())
            return std::filesystem::remove(beside), false;
    }
    std::error_code error;
    std::filesystem::rename(beside, path, error);
    return !error;
}

}  // namespace zarvel::platform::sim
