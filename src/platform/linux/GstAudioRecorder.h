#pragma once

#include <cstdint>
#include <string>

#include "platform/Audio.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstPadProbeInfo GstPadProbeInfo;

namespace zarvel::platform::linux_backend {

// Records from an input into one file through an encoder chosen by the file's extension.
// The content goes into a file beside the target and takes its place once the encoder has
// finished it (a .wav header, say, is only right at the end), so a recording that fails
// never leaves a broken file where the page expects one, nor destroys the one that was there.
class GstAudioRecorder : public AudioRecorder {
public:
    // The recorder, ready to record (its input opened), or nothing with the failure.
    static Audio::MadeRecorder make(const std::string& source, const std::string& encoder, const std::string& path);
    ~GstAudioRecorder() override;

    void record() override;
    void recordForDuration(double seconds) override;
    void stop() override;
    bool isRecording() const override { return recording_; }
    double currentTime() const override;

private:
    GstAudioRecorder(GstElement* pipeline, std::string path);
    static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
    bool handle(GstMessage* message);
    // Starts recording, untimed when the limit (nanoseconds of sound) is 0.
    void start(uint64_t limit);
    // On the streaming thread: counts the sound on its way to the encoder and, once a timed
    // recording has its length, lets nothing more through and asks the main loop to stop.
    static int onSound(GstPad* pad, GstPadProbeInfo* info, void* self);
    int countSound(GstPadProbeInfo* info);
    // Stops the pipeline and puts the file in its place; false when it could not.
    bool complete();
    void discard();

    GstElement* pipeline_;
    std::string path_;
    std::string partPath_;
    bool recording_ = false;
    bool stopping_ = false;
    // Nanoseconds of sound a timed recording keeps (0: untimed) and has so far; written on
    // the main thread only while the pipeline does not run, read on the streaming thread.
    uint64_t limit_ = 0;
    uint64_t recorded_ = 0;
    bool limitReached_ = false;
};

}  // namespace zarvel::platform::linux_backend
