#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/SoundProbe.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace zarvel::platform::linux_backend {

// One sound file on a playbin. The pipeline exists only while the sound plays or is
// paused: a prepared sound holds nothing but its facts, so a page may prepare a hundred
// sounds without a hundred decoders waiting. Seeks are accurate; before the pipeline has
// prerolled they wait for it, so the position asked for is the one that plays.
class GstAudioPlayer : public AudioPlayer {
public:
    GstAudioPlayer(SoundProbe& probe, std::string sink, std::string path);
    ~GstAudioPlayer() override;

    void prepareToPlay(PreparedHandler done) override;
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    double currentTime() override;
    void setCurrentTime(double seconds) override;
    double duration() const override { return duration_; }
    void setNumberOfLoops(int loops) override { loops_ = loops; }

private:
    static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
    bool handle(GstMessage* message);
    bool makePipeline();
    void tearDown();
    bool seek(double seconds);
    void finish(bool successfully);

    SoundProbe& probe_;
    std::string sink_;
    std::string path_;

    // Preparing.
    bool prepared_ = false;
    std::unique_ptr<SoundProbe::Ticket> probing_;
    std::vector<PreparedHandler> waiting_;
    double duration_ = 0;

    // Playing.
    GstElement* pipeline_ = nullptr;
    bool prerolled_ = false;
    bool playing_ = false;
    // Playing waits for the preroll when it starts from a seek.
    bool playAfterPreroll_ = false;
    std::optional<double> pendingSeek_;
    double position_ = 0;  // the position while there is no pipeline to ask
    int loops_ = 0;
    int loopsLeft_ = 0;
};

}  // namespace zarvel::platform::linux_backend
