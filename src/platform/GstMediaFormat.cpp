/*
 * Reads a media file's duration, first video size and first audio bitrate through GStreamer's
 * discoverer, and always answers through one handler call per request, unless a non-blocking
 * ticket is dropped first. discover() builds a discoverer whose time limit is the configured
 * timeout; in blocking mode it reads the file there and then and calls the handler before
 * returning. Otherwise a Discovery ticket owns the discoverer, hears its "discovered" signal and
 * hands the result on from a main-loop idle callback, never from inside discover() or the signal.
 * Dropping the ticket disconnects, stops and frees the discoverer and cancels any pending idle
 * answer, so the handler is then not called.
 */
#include "platform/GstMediaFormat.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <utility>

#include "platform/SoundProbe.h"

namespace zarvel::platform {

namespace {

// Falls back to the given text when there is no error or it carries no message.
std::string errorText(const GError* error, const char* otherwise)
{
    return error && error->message ? error->message : otherwise;
}

void readStreams(GstDiscovererInfo* info, MediaFacts& facts)
{
    // Only the head of each list is read, so a file with several video or audio streams reports
    // its first one.
    GList* videos = gst_discoverer_info_get_video_streams(info);
    if (videos) {
        auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
        facts.width = int(gst_discoverer_video_info_get_width(video));
        facts.height = int(gst_discoverer_video_info_get_height(video));
    }
    gst_discoverer_stream_info_list_free(videos);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    if (audios) {
        auto* audio = GST_DISCOVERER_AUDIO_INFO(audios->data);
        guint bitrate = gst_discoverer_audio_info_get_bitrate(audio);
        // A stream without a nominal bitrate falls back to its maximum; when both are 0,
        // audioBitrate stays none.
        if (bitrate == 0)
            bitrate = gst_discoverer_audio_info_get_max_bitrate(audio);
        if (bitrate > 0)
            facts.audioBitrate = double(bitrate);
    }
    gst_discoverer_stream_info_list_free(audios);
}

MediaFacts factsOf(GstDiscovererInfo* info, const GError* error)
{
    MediaFacts facts;
    // An empty failure text is taken as success; any other text returns the facts unreadable and
    // with no other fields set.
    facts.failure = discovererFailure(info, error);
    if (!facts.failure.empty())
        return facts;
    facts.readable = true;
    GstClockTime duration = gst_discoverer_info_get_duration(info);
    // The discoverer gives nanoseconds, e.g. 2500000000 becomes 2.5 seconds; an invalid clock time
    // gives 0.
    facts.duration = GST_CLOCK_TIME_IS_VALID(duration) ? double(duration) / double(GST_SECOND) : 0;
    readStreams(info, facts);
    return facts;
}

// One file under way: its discoverer runs until the answer or until the ticket goes.
class Discovery : public MediaFormat::Ticket {
public:
    explicit Discovery(MediaFormat::Handler handler) : handler_(std::move(handler)) {}
    ~Discovery() override
    {
        if (discoverer_) {
            // Disconnecting first means no "discovered" signal can reach this object while or
            // after it is stopped and freed.
            g_signal_handlers_disconnect_by_data(discoverer_, this);
            gst_discoverer_stop(discoverer_);
            g_object_unref(discoverer_);
        }
        if (idle_)
            g_source_remove(idle_);
    }

    void start(GstDiscoverer* discoverer, const std::string& uri)
    {
        discoverer_ = discoverer;
        g_signal_connect(discoverer_, "discovered", G_CALLBACK(&Discovery::discovered), this);
        gst_discoverer_start(discoverer_);
        // A URI the discoverer refuses at once is answered as unreadable, still through the idle
        // callback.
        if (!gst_discoverer_discover_uri_async(discoverer_, uri.c_str())) {
            MediaFacts failed;
            failed.failure = "the file cannot be read";
            answerLater(failed);
        }
    }

    // Told from the main loop on its own, never before discover() returns nor from inside
    // the discoverer's signal: the handler may drop this ticket, discoverer and all.
    void answerLater(MediaFacts facts)
    {
        // Only the first answer is kept; a later one while an idle answer is pending is dropped.
        if (idle_)
            return;
        facts_ = std::move(facts);
        idle_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Discovery*>(data);
                // Cleared before answering so that a destructor run by the handler does not remove
                // the source that is running now; the facts are copied into the argument, and
                // nothing of the object is used after the call.
                self->idle_ = 0;
                self->answer(self->facts_);
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    static void discovered(GstDiscoverer*, GstDiscovererInfo* info, GError* error, Discovery* self)
    {
        self->answerLater(factsOf(info, error));
    }

    void answer(MediaFacts facts)
    {
        // Taken out first: the handler may drop this ticket.
        if (auto handler = std::exchange(handler_, nullptr))
            handler(facts);
    }

    MediaFormat::Handler handler_;
    GstDiscoverer* discoverer_ = nullptr;
    guint idle_ = 0;
    MediaFacts facts_;
};

}  // namespace

std::unique_ptr<MediaFormat::Ticket> GstMediaFormat::discover(const std::string& path, Handler handler)
{
    MediaFacts facts;
    std::string uri = fileUri(path);
    GError* error = nullptr;
    GstDiscoverer* discoverer = nullptr;
    if (ensureGStreamer(&facts.failure) && !uri.empty()) {
        // The timeout in milliseconds is turned into nanoseconds, e.g. the default 5000 ms becomes
        // 5000000000.
        discoverer = gst_discoverer_new(static_cast<GstClockTime>(timeout_.count()) * GST_MSECOND, &error);
        if (!discoverer)
            facts.failure = errorText(error, "GStreamer cannot read files");
        g_clear_error(&error);
    } else if (facts.failure.empty()) {
        facts.failure = "the file cannot be read";
    }
    if (!blocking_) {
        auto discovery = std::make_unique<Discovery>(std::move(handler));
        if (discoverer)
            discovery->start(discoverer, uri);
        else
            discovery->answerLater(facts);
        return discovery;
    }
    // Blocking mode waits for the reading here, up to the discoverer's time limit, and owns the
    // discoverer only for this call.
    if (discoverer) {
        GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.c_str(), &error);
        if (info) {
            facts = factsOf(info, error);
            g_object_unref(info);
        } else {
            facts.failure = errorText(error, "the file cannot be read");
        }
        g_clear_error(&error);
        g_object_unref(discoverer);
    }
    handler(facts);
    // The answer has already been given, so there is no ticket to hold.
    return nullptr;
}

}  // namespace zarvel::platform
