#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarvel::platform {

// A failure as the platform words it for a person ("the file holds no sound").
using AudioFailure = std::string;

// The device's audio usage, shared by every player and recorder of the app: what it is
// used for, and whether that use is on.
class AudioSession {
public:
    enum class Category { Playback, Record };

    virtual ~AudioSession() = default;
    virtual void setCategory(Category category) = 0;
    // Turns the use on or off; the failure when it cannot be turned on.
    virtual std::optional<AudioFailure> setActive(bool active) = 0;
};

// Plays one sound file. Every call and every report comes on the main thread, and no call
// blocks it: preparing reads the file in the background, playing starts at once and the
// position follows as the sound plays. Going away stops the sound, and reports nothing.
class AudioPlayer {
public:
    // Told once the sound has played to its end (successfully) or could not go on.
    using FinishHandler = std::function<void(AudioPlayer& player, bool successfully)>;
    // Told when preparing is over: the failure, or nothing when the sound can be played.
    using PreparedHandler = std::function<void(std::optional<AudioFailure> failure)>;

    virtual ~AudioPlayer() = default;
    AudioPlayer() = default;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The media object this player plays for, so its end can be reported to the right one.
    std::string mediaId;
    void setDelegate(FinishHandler handler) { finished_ = std::move(handler); }

    // Finds out whether the file is a sound and how long it lasts. The handler may be
    // called before this returns; it is never called once the player is gone.
    virtual void prepareToPlay(PreparedHandler done) = 0;
    // Plays from the current time (a sound not yet prepared is prepared on the way).
    virtual void play() = 0;
    // Stops playing and keeps the current time.
    virtual void pause() = 0;
    // Stops playing, lets go of what playing holds, and keeps the current time.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds from the start of the sound.
    virtual double currentTime() = 0;
    // Moves to the time (seconds), exactly, whether playing or not.
    virtual void setCurrentTime(double seconds) = 0;
    // Seconds; 0 until prepared.
    virtual double duration() const = 0;
    // 0 plays once, n repeats n more times, a negative number repeats without end.
    virtual void setNumberOfLoops(int loops) = 0;

protected:
    // Backends report the end here, as the last thing they do: the handler may let the
    // player go.
    void reportFinished(bool successfully)
    {
        if (finished_)
            finished_(*this, successfully);
    }

private:
    FinishHandler finished_;
};

// Records from the device's default input into one file, in the format its name's
// extension asks for. Reports come on the main thread.
class AudioRecorder {
public:
    // Told once the recording has ended: successfully when the file is complete.
    using FinishHandler = std::function<void(AudioRecorder& recorder, bool successfully)>;
    // Told instead when the recording broke off while under way (the input vanished, the
    // encoder failed); the file is then not written.
    using EncodeErrorHandler = std::function<void(AudioRecorder& recorder, const AudioFailure& error)>;

    virtual ~AudioRecorder() = default;
    AudioRecorder() = default;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    std::string mediaId;
    void setDelegate(FinishHandler handler) { finished_ = std::move(handler); }
    void setEncodeErrorHandler(EncodeErrorHandler handler) { encodeError_ = std::move(handler); }

    virtual void record() = 0;
    // Records until stopped, or until `seconds` of sound are in the file: the recorder then
    // stops by itself and reports the end as after stop(). The limit counts the sound
    // recorded, not the time since the call, so an input slow to deliver its first samples
    // still gives the whole length.
    virtual void recordForDuration(double seconds) = 0;
    // Ends the recording; the end is reported once the file is complete. A recorder that
    // goes away while recording completes its file first, and reports nothing.
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
    // Seconds recorded so far in this recording; 0 before it starts.
    virtual double currentTime() const = 0;

protected:
    void reportFinished(bool successfully)
    {
        if (finished_)
            finished_(*this, successfully);
    }
    // Whoever hears no encoding errors hears an unsuccessful end.
    void reportEncodeError(const AudioFailure& error)
    {
        if (encodeError_)
            encodeError_(*this, error);
        else
            reportFinished(false);
    }

private:
    FinishHandler finished_;
    EncodeErrorHandler encodeError_;
};

// Audio playback and recording of the device.
class Audio {
public:
    virtual ~Audio() = default;

    virtual AudioSession& session() = 0;
    // A player for the sound file at the full path.
    virtual std::unique_ptr<AudioPlayer> playerWithContentsOfFile(const std::string& path) = 0;
    // A recorder into the file at the full path, or the failure when that format cannot be
    // recorded or the input cannot be opened.
    struct MadeRecorder {
        std::unique_ptr<AudioRecorder> recorder;
        AudioFailure failure;
    };
    virtual MadeRecorder recorderWithFile(const std::string& path) = 0;
    // Whether this device can record sound at all (the recording software is there); a
    // missing or refused microphone shows only when a recorder is made.
    virtual bool canRecord() { return true; }
};

}  // namespace zarvel::platform
