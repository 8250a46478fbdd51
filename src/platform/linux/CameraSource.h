#pragma once

#include <gst/gst.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Images.h"
#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

// Where the camera's frames come from: a PipeWire remote the Camera portal opened (fd), or
// a V4L2 device node.
struct CameraOrigin {
    int pipewireFd = -1;
    std::string v4l2Device;
};

// The V4L2 nodes under /dev that capture video, in name order. Looks at the nodes only;
// opening nothing else and waiting for nothing.
std::vector<std::string> videoCaptureNodes(const std::string& devFolder = "/dev");

// One running camera pipeline: the source, converted to 8-bit RGB, into an appsink that keeps
// only the newest frame. Frames are pulled on the main thread (pullFrame), so nothing of it
// runs on GStreamer's threads but GStreamer itself. Made for the capture window; a
// recording branch (video capture) can be added to the same pipeline.
class CameraSource {
public:
    // `failed` runs on the main loop once if the pipeline reports an error (a busy or
    // vanished camera), with GStreamer's message.
    CameraSource(CameraOrigin origin, std::function<void(const std::string&)> failed);
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // Starts the camera; no when the pipeline could not even be built.
    bool start();
    void stop();

    // The newest frame since the last pull, as an upright picture; none when no new one came.
    std::optional<Picture> pullFrame();

    // The pipeline description for an origin (also what tests feed with a test source).
    static std::string pipelineDescription(const CameraOrigin& origin);

    // Builds from a description of the source part alone ("videotestsrc is-live=true").
    static std::string pipelineDescriptionForSource(const std::string& source);
    void setSourceDescription(std::string description) { description_ = std::move(description); }
    // The source part alone, for previews and recordings (tests feed a test source).
    void setSource(const std::string& source);

    // Movies: the camera starts over with a second branch that encodes what it shows into a
    // QuickTime movie at `path`, while the frames keep coming. No when no video encoder is
    // installed or the pipeline cannot be built.
    bool startRecording(const std::string& path);
    // Ends the movie; `done` runs on the main loop once the file is complete (yes) or lost (no).
    void stopRecording(std::function<void(bool complete)> done);
    bool isRecording() const { return recording_; }
    // The encoder a movie is made with; none when none is installed.
    static std::optional<std::string> movieEncoder();

private:
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    bool launch(const std::string& description);
    void endRecording(bool complete);

    std::string source_;
    std::string description_;
    bool recording_ = false;
    std::function<void(bool)> recorded_;
    std::function<void(const std::string&)> failed_;
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    guint busWatch_ = 0;
    int pipewireFd_ = -1;
};

}  // namespace zarvel::platform::linux_backend
