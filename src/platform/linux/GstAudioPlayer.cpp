/*
 * Plays one file through a playbin that play() builds and that stop, finish or destruction tears
 * down. Preparation uses only the shared SoundProbe, keeping playability and duration. The bus
 * watch feeds handle(), which applies deferred seeks and starts playing after preroll. It also
 * counts loops at end of stream and reports the end. position_ stands for the playhead whenever no
 * prerolled pipeline can be asked.
 */
#include "platform/linux/GstAudioPlayer.h"

#include <gst/gst.h>

#include <algorithm>

namespace zarvel::platform::linux_backend {

namespace {

// playbin's flags: audio, with volume in software; no video or subtitles, so a sound file
// that also carries a picture never opens a window.
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

// Builds a bin from the description with ghost pads for its unlinked pads. Parse errors are
// dropped, and a null result leaves playbin's own sink in place.
GstElement* makeSink(const std::string& description)
{
    GError* error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (error)
        g_error_free(error);
    return sink;
}

}  // namespace

GstAudioPlayer::GstAudioPlayer(SoundProbe& probe, std::string sink, std::string path)
    : probe_(probe), sink_(std::move(sink)), path_(std::move(path))
{
}

GstAudioPlayer::~GstAudioPlayer()
{
    tearDown();
}

void GstAudioPlayer::prepareToPlay(PreparedHandler done)
{
    // Once prepared, later calls succeed at once without probing again.
    if (prepared_)
        return done(std::nullopt);
    waiting_.push_back(std::move(done));
    // A probe already running will answer this handler along with the others.
    if (probing_)
        return;
    // The callback clears probing_ first, so a prepareToPlay after a failed probe starts a new
    // one.
    probing_ = probe_.probe(path_, [this](const SoundFacts& facts) {
        probing_.reset();
        if (facts.playable) {
            prepared_ = true;
            duration_ = facts.duration;
        }
        auto waiting = std::move(waiting_);
        waiting_.clear();
        std::optional<AudioFailure> failure;
        if (!facts.playable)
            failure = facts.failure;
        for (auto& handler : waiting)
            handler(failure);
    });
}

bool GstAudioPlayer::makePipeline()
{
    // An existing pipeline is reused, so play() after pause() resumes it.
    if (pipeline_)
        return true;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return false;
    // ref_sink takes the floating reference, so tearDown's single unref frees the playbin.
    pipeline_ = GST_ELEMENT(gst_object_ref_sink(playbin));
    g_object_set(pipeline_, "uri", fileUri(path_).c_str(), "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    if (!sink_.empty()) {
        if (GstElement* sink = makeSink(sink_))
            g_object_set(pipeline_, "audio-sink", sink, nullptr);
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&GstAudioPlayer::onBusMessage), this);
    gst_object_unref(bus);
    prerolled_ = false;
    return true;
}

void GstAudioPlayer::tearDown()
{
    if (!pipeline_)
        return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The watch is removed before the state change, so no message from the dying pipeline reaches
    // handle().
    gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    prerolled_ = false;
    playAfterPreroll_ = false;
}

void GstAudioPlayer::play()
{
    // Without a playbin element the sound ends at once as failed.
    if (!makePipeline())
        return finish(false);
    playing_ = true;
    // Each play resets the loop count. With loops_ at 2 the sound plays three times; a negative
    // count never reaches 0 and loops forever.
    loopsLeft_ = loops_;
    // A new pipeline starts at 0, so a kept position becomes a pending seek.
    if (!prerolled_ && position_ > 0)
        pendingSeek_ = position_;
    if (pendingSeek_ && !prerolled_) {
        // A seek needs a prerolled pipeline: pause first, seek, then play.
        playAfterPreroll_ = true;
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        return;
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void GstAudioPlayer::pause()
{
    if (!playing_)
        return;
    // The position is saved first, so currentTime() and a rebuilt pipeline both know it.
    position_ = currentTime();
    playing_ = false;
    playAfterPreroll_ = false;
    if (pipeline_)
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void GstAudioPlayer::stop()
{
    // The position is kept, so the next play resumes here; only end of stream resets it to 0.
    position_ = currentTime();
    playing_ = false;
    pendingSeek_.reset();
    tearDown();
}

double GstAudioPlayer::currentTime()
{
    gint64 position = 0;
    // While a seek is pending the pipeline's position is stale, so the requested position is
    // reported.
    if (pipeline_ && prerolled_ && !pendingSeek_ &&
        gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) && position >= 0)
        return double(position) / double(GST_SECOND);
    return position_;
}

void GstAudioPlayer::setCurrentTime(double seconds)
{
    // Clamped to [0, duration] when the duration is known: -3 gives 0, and 500 on a 120 s sound
    // gives 120.
    double time = std::max(0.0, seconds);
    if (duration_ > 0)
        time = std::min(time, duration_);
    position_ = time;
    // A prerolled pipeline seeks now, and a pipeline still prerolling keeps the seek for
    // ASYNC_DONE. Without a pipeline only position_ is kept, and play() turns it into a seek.
    if (pipeline_ && prerolled_ && seek(time))
        return;
    if (pipeline_)
        pendingSeek_ = time;
}

bool GstAudioPlayer::seek(double seconds)
{
    // FLUSH drops queued data so the jump takes effect at once. ACCURATE lands on the exact time
    // rather than a nearby keyframe.
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    return gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, gint64(seconds * double(GST_SECOND)));
}

int GstAudioPlayer::onBusMessage(GstBus*, GstMessage* message, void* self)
{
    return static_cast<GstAudioPlayer*>(self)->handle(message) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool GstAudioPlayer::handle(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        // The preroll is done: any waiting seek is applied first, then playing starts if play()
        // asked for it.
        prerolled_ = true;
        if (pendingSeek_) {
            double target = *pendingSeek_;
            pendingSeek_.reset();
            seek(target);
        }
        if (playAfterPreroll_) {
            playAfterPreroll_ = false;
            gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        }
        return true;
    case GST_MESSAGE_EOS:
        if (loopsLeft_ != 0) {
            if (loopsLeft_ > 0)
                --loopsLeft_;
            // Looping seeks back to the start instead of rebuilding the pipeline.
            seek(0);
            return true;
        }
        // After the last pass the position resets, so the next play starts from the beginning.
        position_ = 0;
        finish(true);
        return false;
    case GST_MESSAGE_ERROR:
        finish(false);
        return false;
    default:
        return true;
    }
}

void GstAudioPlayer::finish(bool successfully)
{
    playing_ = false;
    pendingSeek_.reset();
    tearDown();
    // The last thing: the handler may let this player go.
    reportFinished(successfully);
}

}  // namespace zarvel::platform::linux_backend
