#pragma once

#include <string>

#include "platform/Audio.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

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
    void stop() override;
    bool isRecording() const override { return recording_; }
    double currentTime() const override;

private:
    GstAudioRecorder(GstElement* pipeline, std::string path);
    static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
    bool handle(GstMessage* message);
    // Stops the pipeline and puts the file in its place; false when it could not.
    bool complete();
    void discard();

    GstElement* pipeline_;
    std::string path_;
    std::string partPath_;
    bool recording_ = false;
    bool stopping_ = false;
};

}  // namespace zarvel::platform::linux_backend
