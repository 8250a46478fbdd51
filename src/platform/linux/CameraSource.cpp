/*
 * Runs GStreamer pipelines that carry camera frames from a PipeWire fd or a V4L2 node into an
 * appsink, and lists the V4L2 nodes that capture video. A description is a source part joined to a
 * fixed tail that converts to RGB and ends at an appsink named "frames". launch parses a
 * description, keeps that sink and watches the bus, and stop undoes all three. Recording
 * relaunches with a tee that splits into the preview sink and an encoder, qtmux and filesink
 * branch. stopRecording sends end-of-stream, and the bus watch ends the movie when that end or an
 * error arrives; outside a recording it hands an error to failed_. pullFrame polls the sink
 * without waiting.
 */
#include "platform/linux/CameraSource.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/CairoImages.h"

namespace zarvel::platform::linux_backend {

namespace {

// The appsink keeps at most one buffer and drops older ones, so a pull always gets the newest
// frame; sync=false hands frames on without waiting for the clock. launch looks the sink up by the
// name "frames".
constexpr const char* kSinkPart =
    " ! videoconvert ! video/x-raw,format=RGB ! appsink name=frames drop=true max-buffers=1 sync=false";

bool capturesVideo(const std::string& node)
{
    // Opened non-blocking so that a busy device cannot stall the scan.
    int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability caps{};
    // The fd is closed before the answer is read, so no path leaks it.
    bool capture = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    if (!capture)
        return false;
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone; otherwise
    // capabilities, which covers the whole device, is all there is.
    unsigned mine = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    // Single-planar and multi-planar capture both count.
    return (mine & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

}  // namespace

std::vector<std::string> videoCaptureNodes(const std::string& devFolder)
{
    std::vector<std::string> nodes;
    // A missing or unreadable folder sets error instead of throwing, and the list comes back
    // empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, error)) {
        std::string name = entry.path().filename().string();
        // rfind at 0 is a prefix test: "video0" and "video12" pass, while "v4l-subdev0" is skipped
        // before anything is opened.
        if (name.rfind("video", 0) == 0 && capturesVideo(entry.path().string()))
            nodes.push_back(entry.path().string());
    }
    // Plain string order: "/dev/video10" sorts before "/dev/video2".
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::string CameraSource::pipelineDescriptionForSource(const std::string& source)
{
    // For example, "videotestsrc is-live=true" becomes "videotestsrc is-live=true ! videoconvert !
    // video/x-raw,format=RGB ! appsink ...".
    return source + kSinkPart;
}

namespace {

std::string sourcePart(const CameraOrigin& origin)
{
    // A PipeWire fd wins when both are set.
    if (origin.pipewireFd >= 0)
        return "pipewiresrc fd=" + std::to_string(origin.pipewireFd);
    // Quoted so that a device path with spaces or special characters stays one property value when
    // the description is parsed.
    gchar* quoted = g_shell_quote(origin.v4l2Device.c_str());
    std::string source = std::string("v4l2src device=") + quoted;
    g_free(quoted);
    return source;
}

bool installed(const char* element)
{
    // Presence of the factory means the plugin is installed; the reference is dropped at once.
    GstElementFactory* factory = gst_element_factory_find(element);
    if (factory)
        gst_object_unref(factory);
    return factory != nullptr;
}

}  // namespace

std::string CameraSource::pipelineDescription(const CameraOrigin& origin)
{
    return pipelineDescriptionForSource(sourcePart(origin));
}

// The source part is kept apart from the full description because recordings build their own
// description around it. The fd is owned from here on and closed in the destructor.
CameraSource::CameraSource(CameraOrigin origin, std::function<void(const std::string&)> failed)
    : source_(sourcePart(origin)),
      description_(pipelineDescription(origin)),
      failed_(std::move(failed)),
      pipewireFd_(origin.pipewireFd)
{
}

void CameraSource::setSource(const std::string& source)
{
    source_ = source;
    // The two fields are kept in step, unlike setSourceDescription, which replaces only the full
    // description.
    description_ = pipelineDescriptionForSource(source);
}

std::optional<std::string> CameraSource::movieEncoder()
{
    // Initialised here too, since this can be asked before any pipeline was launched.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // Every movie branch ends in qtmux, so without it no encoder helps.
    if (!installed("qtmux"))
        return std::nullopt;
    // H.264 where an encoder is installed, else Motion JPEG, which every GStreamer has.
    if (installed("x264enc") && installed("h264parse"))
        return std::string("x264enc tune=zerolatency speed-preset=ultrafast ! h264parse");
    if (installed("openh264enc") && installed("h264parse"))
        return std::string("openh264enc ! h264parse");
    if (installed("jpegenc"))
        return std::string("jpegenc");
    return std::nullopt;
}

bool CameraSource::startRecording(const std::string& path)
{
    auto encoder = movieEncoder();
    // When already recording, the running pipeline is left as it is.
    if (!encoder || recording_)
        return false;
    // Started over, so that the movie's time begins at its first frame.
    stop();
    // The tee's first branch ends in the same sink as the preview, so pullFrame keeps working; the
    // second converts, encodes and muxes into the filesink named "movie".
    std::string description = source_ + " ! tee name=split split. ! queue" + kSinkPart +
                              " split. ! queue ! videoconvert ! " + *encoder + " ! qtmux ! filesink name=movie";
    if (!launch(description))
        return false;
    // The path is set as a property after parsing, so it needs no quoting inside the description.
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline_), "movie");
    g_object_set(file, "location", path.c_str(), nullptr);
    gst_object_unref(file);
    recording_ = gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    return recording_;
}

void CameraSource::stopRecording(std::function<void(bool complete)> done)
{
    // With nothing to end, done still runs once, at once, with false.
    if (!recording_ || !pipeline_) {
        done(false);
        return;
    }
    // A stored callback is what makes onBusMessage treat the next end-of-stream or error as the
    // movie's end.
    recorded_ = std::move(done);
    // The source ends its stream; the muxer writes the movie's index and the end comes back.
    gst_element_send_event(pipeline_, gst_event_new_eos());
}

void CameraSource::endRecording(bool complete)
{
    recording_ = false;
    // recorded_ is cleared before done runs, so it runs once even if done starts another
    // recording.
    auto done = std::exchange(recorded_, nullptr);
    if (pipeline_)
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (done)
        done(complete);
}

CameraSource::~CameraSource()
{
    stop();
    // Closed only after stop, once no pipewiresrc can still be reading from it.
    if (pipewireFd_ >= 0)
        ::close(pipewireFd_);
}

bool CameraSource::start()
{
    // Starting twice keeps the running pipeline.
    if (pipeline_)
        return true;
    if (!launch(description_))
        return false;
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The bus reports why; the watch hands it on from the main loop.
        return true;
    }
    return true;
}

bool CameraSource::launch(const std::string& description)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    // A pipeline that came back with an error is released as well, so any error counts as failure.
    if (!pipeline_ || error) {
        std::string message = error ? error->message : "no pipeline";
        if (error)
            g_error_free(error);
        if (pipeline_)
            gst_object_unref(std::exchange(pipeline_, nullptr));
        if (failed_)
            failed_(message);
        return false;
    }
    // Null when the description has no element named "frames"; pullFrame then answers none.
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "frames");
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The watch runs on the default main context with this as its data, so stop must remove it
    // before the object goes away.
    busWatch_ = gst_bus_add_watch(bus, onBusMessage, this);
    gst_object_unref(bus);
    return true;
}

void CameraSource::stop()
{
    recording_ = false;
    // The watch is removed first, so no bus message reaches a half-torn-down source.
    if (busWatch_)
        g_source_remove(std::exchange(busWatch_, 0));
    if (sink_)
        gst_object_unref(std::exchange(sink_, nullptr));
    if (pipeline_) {
        // Set to NULL before the last unref so the elements release the device and threads first.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(std::exchange(pipeline_, nullptr));
    }
}

gboolean CameraSource::onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* self = static_cast<CameraSource*>(data);
    // Only errors and end-of-stream matter; other messages keep the watch.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR && GST_MESSAGE_TYPE(message) != GST_MESSAGE_EOS)
        return G_SOURCE_CONTINUE;
    if (self->recorded_) {
        // The end of a movie being stopped: complete at its end of stream, lost on an error.
        self->busWatch_ = 0;
        self->endRecording(GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS);
        return G_SOURCE_REMOVE;
    }
    std::string text = "the camera stopped";
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (error) {
            text = error->message;
            g_error_free(error);
        }
    }
    self->busWatch_ = 0;
    // failed_ is cleared as it is taken, so it runs at most once over the source's life.
    if (auto failed = std::exchange(self->failed_, nullptr))
        failed(text);
    return G_SOURCE_REMOVE;
}

std::optional<Picture> CameraSource::pullFrame()
{
    if (!sink_)
        return std::nullopt;
    // A timeout of 0 returns at once, with null when no new sample is waiting.
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 0);
    if (!sample)
        return std::nullopt;
    std::optional<Picture> picture;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Width, height and row stride come from the sample's caps, since rows can be padded
        // beyond width × 3 bytes.
        auto bitmap = CairoBitmap::fromRgb(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                           GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), false);
        // The mapping ends as soon as fromRgb returns; the sample is released right after.
        gst_buffer_unmap(buffer, &map);
        if (bitmap)
            picture = Picture{bitmap, ImageOrientation::Up};
    }
    gst_sample_unref(sample);
    return picture;
}

}  // namespace zarvel::platform::linux_backend
