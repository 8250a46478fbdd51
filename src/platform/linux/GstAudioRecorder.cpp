/*
 * Records from a source through an encoder into a ".part" file, which is renamed onto the target
 * only after a clean end of stream and an fsync. make() builds the pipeline and opens the input up
 * front, and record or recordForDuration starts it. A buffer probe on the converter's input counts
 * recorded time against a limit. Once the limit is reached, it drops later buffers and posts a
 * message that leads to stop(). stop() sends end of stream, and handle() completes or discards the
 * file when that end or an error comes back, then reports. The destructor finishes the file itself
 * when a recording is still in flight.
 */
#include "platform/linux/GstAudioRecorder.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <unistd.h>

#include <cstdio>

namespace zarvel::platform::linux_backend {

namespace {

// How long a recorder that goes away mid-recording waits for its encoder to finish the file.
constexpr GstClockTime kFinishWait = 2 * GST_SECOND;
// The message a timed recording posts on its bus when it has its length.
constexpr const char* kLengthReached = "zarvel-recording-length-reached";

std::string errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "the recording failed";
    if (error)
        g_error_free(error);
    return text;
}

// Flushes through a new read-only descriptor, so the data is on disk before the rename shows it
// under the final name.
bool flushFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

}  // namespace

Audio::MadeRecorder GstAudioRecorder::make(const std::string& source, const std::string& encoder,
                                           const std::string& path)
{
    // The convert and file elements are named so the constructor can find them.
    std::string description =
        source + " ! queue ! audioconvert name=convert ! audioresample ! " + encoder + " ! filesink name=file";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a pipeline together with an error, so both are released.
    if (error) {
        std::string failure = error->message ? error->message : "the recording pipeline cannot be made";
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return {nullptr, failure};
    }
    gst_object_ref_sink(pipeline);
    // The recorder owns the pipeline from here, so the failure return below frees it through the
    // destructor.
    std::unique_ptr<GstAudioRecorder> recorder(new GstAudioRecorder(pipeline, path));
    // The input opens now, so that a machine without one says so before recording starts.
    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        GstBus* bus = gst_element_get_bus(pipeline);
        // The reason for the failed state change comes from the error the source posted on the
        // bus.
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        std::string failure = message ? errorText(message) : "the sound input cannot be opened";
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        return {nullptr, failure};
    }
    return {std::move(recorder), {}};
}

GstAudioRecorder::GstAudioRecorder(GstElement* pipeline, std::string path)
    : pipeline_(pipeline), path_(std::move(path)), partPath_(path_ + ".part")
{
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline_), "file");
    g_object_set(file, "location", partPath_.c_str(), nullptr);
    gst_object_unref(file);
    GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline_), "convert");
    GstPad* sound = gst_element_get_static_pad(convert, "sink");
    // Recorded time is counted on the raw input, before any conversion.
    gst_pad_add_probe(sound, GST_PAD_PROBE_TYPE_BUFFER, reinterpret_cast<GstPadProbeCallback>(&onSound), this, nullptr);
    gst_object_unref(sound);
    gst_object_unref(convert);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&GstAudioRecorder::onBusMessage), this);
    gst_object_unref(bus);
}

GstAudioRecorder::~GstAudioRecorder()
{
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_remove_watch(bus);
    if (recording_ || stopping_) {
        // No one is told any more, but the file is finished: the encoder gets a moment to
        // write what it still holds.
        if (recording_)
            gst_element_send_event(pipeline_, gst_event_new_eos());
        auto types = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
        // Waits synchronously up to kFinishWait for the end or an error. A timeout leaves no
        // message, and the part file is discarded.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, kFinishWait, types);
        bool finished = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        if (!finished || !complete())
            discard();
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

void GstAudioRecorder::record()
{
    start(0);
}

void GstAudioRecorder::recordForDuration(double seconds)
{
    // Seconds become nanoseconds, so 1.5 gives 1500000000. Zero or a negative value means no
    // limit, the same as record().
    start(seconds > 0 ? static_cast<uint64_t>(seconds * double(GST_SECOND)) : 0);
}

void GstAudioRecorder::start(uint64_t limit)
{
    // A new start is ignored while a recording runs or is still finishing.
    if (recording_ || stopping_)
        return;
    // Set while the streaming threads are still: they start with the pipeline.
    limit_ = limit;
    recorded_ = 0;
    limitReached_ = false;
    // recording_ is set only when the pipeline could start.
    recording_ = gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

int GstAudioRecorder::onSound(GstPad*, GstPadProbeInfo* info, void* self)
{
    return static_cast<GstAudioRecorder*>(self)->countSound(info);
}

int GstAudioRecorder::countSound(GstPadProbeInfo* info)
{
    // With no limit, every buffer passes uncounted.
    if (limit_ == 0)
        return GST_PAD_PROBE_OK;
    // Buffers after the limit are dropped, so the file stops growing while the end of stream
    // travels through.
    if (limitReached_)
        return GST_PAD_PROBE_DROP;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // Buffers without a duration add nothing. With a 1 s limit and 100 ms buffers, the tenth
    // brings recorded_ to 1 s and still passes.
    if (buffer && GST_BUFFER_DURATION_IS_VALID(buffer))
        recorded_ += GST_BUFFER_DURATION(buffer);
    if (recorded_ >= limit_) {
        limitReached_ = true;
        // The probe runs on a streaming thread, so it posts to the bus and stop() then runs from
        // the main loop.
        gst_element_post_message(
            pipeline_, gst_message_new_application(GST_OBJECT(pipeline_), gst_structure_new_empty(kLengthReached)));
    }
    return GST_PAD_PROBE_OK;
}

double GstAudioRecorder::currentTime() const
{
    gint64 position = 0;
    // Outside a recording, or when the pipeline cannot tell, the time is 0.
    if (!recording_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0)
        return 0.0;
    return double(position) / double(GST_SECOND);
}

void GstAudioRecorder::stop()
{
    if (!recording_)
        return;
    // stopping_ stays set until the end returns, which refuses start() meanwhile and makes the
    // destructor still wait for the file.
    recording_ = false;
    stopping_ = true;
    // The input ends its stream; the encoder finishes the file and the end comes back on the bus.
    gst_element_send_event(pipeline_, gst_event_new_eos());
}

int GstAudioRecorder::onBusMessage(GstBus*, GstMessage* message, void* self)
{
    return static_cast<GstAudioRecorder*>(self)->handle(message) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool GstAudioRecorder::handle(GstMessage* message)
{
    bool successfully = false;
    std::string failure;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // Success needs a completed file; a failed fsync or rename deletes the part file instead.
        successfully = complete();
        if (!successfully)
            discard();
        break;
    case GST_MESSAGE_ERROR:
        failure = errorText(message);
        discard();
        break;
    case GST_MESSAGE_APPLICATION:
        // The length message only triggers stop(); the real end arrives later as end of stream.
        if (gst_message_has_name(message, kLengthReached))
            stop();
        return true;
    default:
        return true;
    }
    // An error during recording is reported as an encode error. An error after stop() is reported
    // as an unsuccessful finish.
    bool brokeOff = recording_ && !failure.empty();
    recording_ = false;
    stopping_ = false;
    // The last thing: the handler may let this recorder go.
    if (brokeOff)
        reportEncodeError(failure);
    else
        reportFinished(successfully);
    // The watch stays installed, so the same recorder can record again.
    return true;
}

bool GstAudioRecorder::complete()
{
    // Setting the pipeline to NULL closes the file sink before the file is flushed and renamed.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return flushFile(partPath_) && std::rename(partPath_.c_str(), path_.c_str()) == 0;
}

void GstAudioRecorder::discard()
{
    // The pipeline is stopped first, so the file sink has closed the part file before it is
    // deleted.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    ::unlink(partPath_.c_str());
}

}  // namespace zarvel::platform::linux_backend
