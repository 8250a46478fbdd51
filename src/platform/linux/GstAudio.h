#pragma once

#include <optional>
#include <string>

#include "platform/Audio.h"
#include "platform/SoundProbe.h"

namespace zarvel::platform::linux_backend {

// Linux has no audio session to ask for: the sound server mixes every app. Playing and
// recording are on whenever GStreamer runs.
class GstAudioSession : public AudioSession {
public:
    void setCategory(Category category) override { category_ = category; }
    std::optional<AudioFailure> setActive(bool active) override;

private:
    std::optional<Category> category_;
};

// Sound on GStreamer: a playbin per playing sound, a capture pipeline per recording, all
// driven from the main loop.
class GstAudio : public Audio {
public:
    // Where sound goes and comes from, as GStreamer descriptions; empty for the desktop's
    // defaults (playbin's own sink, autoaudiosrc). Tests play into "fakeaudiosink sync=true".
    struct Devices {
        std::string sink;
        std::string source;
    };
    explicit GstAudio(Devices devices = {});

    AudioSession& session() override { return session_; }
    std::unique_ptr<AudioPlayer> playerWithContentsOfFile(const std::string& path) override;
    MadeRecorder recorderWithFile(const std::string& path) override;
    // GStreamer with the .wav encoder and an input element.
    bool canRecord() override;

    // The GStreamer pipeline fragment that encodes a recording into the format the file's
    // extension asks for; nothing when there is none for it.
    static std::optional<std::string> encoderFor(const std::string& path);

private:
    Devices devices_;
    GstAudioSession session_;
    // One discoverer for every player's preparation.
    SoundProbe probe_;
};

}  // namespace zarvel::platform::linux_backend
