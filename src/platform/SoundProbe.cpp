/*
 * Probes sound files with GStreamer's discoverer in two ways: probeSoundFile blocks, with a
 * discoverer made and freed for each call, while SoundProbe answers on the main loop through a
 * single discoverer that it starts on the first probe. Each probe is a shared Waiting record, held
 * by the waiting_ list and weakly by its ticket, so dropping the ticket only clears the handler.
 * "discovered" signals are matched back to records by URI. Failures found before the discoverer
 * takes the file are sent from an idle callback. factsOf turns a discoverer result into SoundFacts
 * and marks a file playable only when it has an audio stream.
 */
#include "platform/SoundProbe.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <memory>
#include <mutex>

namespace zarvel::platform {

namespace {

// Lets unique_ptr release GObject-based discoverer objects with g_object_unref.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

GstClockTime clockTime(std::chrono::milliseconds timeout)
{
    // GST_MSECOND is nanoseconds per millisecond, so a 250 ms timeout becomes 250000000.
    return static_cast<GstClockTime>(timeout.count()) * GST_MSECOND;
}

SoundFacts factsOf(GstDiscovererInfo* info, const GError* error)
{
    SoundFacts facts;
    facts.failure = discovererFailure(info, error);
    if (!facts.failure.empty())
        return facts;
    GList* audio = gst_discoverer_info_get_audio_streams(info);
    // The stream list is only checked for emptiness and then freed.
    bool hasAudio = audio != nullptr;
    gst_discoverer_stream_info_list_free(audio);
    if (!hasAudio) {
        facts.failure = "the file holds no sound";
        return facts;
    }
    GstClockTime duration = gst_discoverer_info_get_duration(info);
    facts.playable = true;
    // An unknown duration gives 0; a known one of 2500000000 ns gives 2.5 seconds.
    facts.duration = GST_CLOCK_TIME_IS_VALID(duration) ? double(duration) / double(GST_SECOND) : 0;
    return facts;
}

}  // namespace

std::string discovererFailure(GstDiscovererInfo* info, const GError* error)
{
    switch (gst_discoverer_info_get_result(info)) {
    case GST_DISCOVERER_OK: return {};
    case GST_DISCOVERER_TIMEOUT: return "reading the file took too long";
    case GST_DISCOVERER_MISSING_PLUGINS: return "no decoder for this kind of file";
    // Results other than timeout and missing plugins use the GError text when there is one.
    default: return error && error->message ? error->message : "the file cannot be read";
    }
}

bool ensureGStreamer(std::string* failure)
{
    // call_once runs gst_init_check a single time even across threads; a failed start is
    // remembered and reported to every later caller, never retried.
    static std::once_flag once;
    static bool started = false;
    static std::string reason;
    std::call_once(once, [] {
        GError* error = nullptr;
        started = gst_init_check(nullptr, nullptr, &error);
        if (!started)
            reason = error && error->message ? error->message : "GStreamer cannot start";
        if (error)
            g_error_free(error);
    });
    if (!started && failure)
        *failure = reason;
    return started;
}

std::string fileUri(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // g_filename_to_uri fails on a relative path, which then yields an empty URI.
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

SoundFacts probeSoundFile(const std::string& path, std::chrono::milliseconds timeout)
{
    SoundFacts facts;
    if (!ensureGStreamer(&facts.failure))
        return facts;
    GError* error = nullptr;
    Owned<GstDiscoverer> discoverer(gst_discoverer_new(clockTime(timeout), &error));
    if (!discoverer) {
        facts.failure = error && error->message ? error->message : "GStreamer cannot read files";
        if (error)
            g_error_free(error);
        return facts;
    }
    Owned<GstDiscovererInfo> info(gst_discoverer_discover_uri(discoverer.get(), fileUri(path).c_str(), &error));
    if (info)
        facts = factsOf(info.get(), error);
    else
        facts.failure = error && error->message ? error->message : "the file cannot be read";
    if (error)
        g_error_free(error);
    return facts;
}

struct SoundProbe::Waiting {
    std::string uri;
    Handler handler;  // cleared when the ticket goes
};

class SoundProbe::WaitingTicket : public SoundProbe::Ticket {
public:
    explicit WaitingTicket(std::weak_ptr<Waiting> waiting) : waiting_(std::move(waiting)) {}
    ~WaitingTicket() override
    {
        // Locking fails once the probe was answered and its record released, so a late ticket
        // touches nothing.
        if (auto held = waiting_.lock())
            held->handler = nullptr;
    }

private:
    std::weak_ptr<Waiting> waiting_;
};

SoundProbe::SoundProbe(std::chrono::milliseconds timeout) : timeout_(timeout) {}

SoundProbe::~SoundProbe()
{
    if (discoverer_) {
        // Disconnecting first means no "discovered" signal can reach this object while it is
        // destroyed.
        g_signal_handlers_disconnect_by_data(discoverer_, this);
        gst_discoverer_stop(discoverer_);
        g_object_unref(discoverer_);
    }
}

std::unique_ptr<SoundProbe::Ticket> SoundProbe::probe(const std::string& path, Handler handler)
{
    auto waiting = std::make_shared<Waiting>(Waiting{fileUri(path), std::move(handler)});
    auto ticket = std::make_unique<WaitingTicket>(waiting);
    std::string failure;
    // If GStreamer or the discoverer cannot start, discoverer_ stays null and the next probe tries
    // again.
    if (!discoverer_ && ensureGStreamer(&failure)) {
        GError* error = nullptr;
        discoverer_ = gst_discoverer_new(clockTime(timeout_), &error);
        if (error) {
            failure = error->message ? error->message : "GStreamer cannot read files";
            g_error_free(error);
        }
        if (discoverer_) {
            g_signal_connect(discoverer_, "discovered", G_CALLBACK(&SoundProbe::discovered), this);
            gst_discoverer_start(discoverer_);
        }
    }
    // An empty URI means the path could not be turned into one.
    if (!discoverer_ || waiting->uri.empty() ||
        !gst_discoverer_discover_uri_async(discoverer_, waiting->uri.c_str())) {
        // Told from the main loop, like every other answer, never before this returns.
        struct Failed {
            std::shared_ptr<Waiting> waiting;
            SoundFacts facts;
        };
        // Failed keeps the Waiting record alive until the idle callback runs once
        // (G_SOURCE_REMOVE), after which the destroy function frees it.
        auto* failed = new Failed{std::move(waiting), {}};
        failed->facts.failure = failure.empty() ? "the file cannot be read" : failure;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* failed = static_cast<Failed*>(data);
                answer(*failed->waiting, failed->facts);
                return G_SOURCE_REMOVE;
            },
            failed, [](gpointer data) { delete static_cast<Failed*>(data); });
        return ticket;
    }
    waiting_.push_back(std::move(waiting));
    return ticket;
}

void SoundProbe::answer(Waiting& waiting, const SoundFacts& facts)
{
    // Taken out first: the handler may cancel its own ticket, which clears the stored one.
    auto handler = std::move(waiting.handler);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly.
    waiting.handler = nullptr;
    if (handler)
        handler(facts);
}

void SoundProbe::discovered(GstDiscoverer*, GstDiscovererInfo* info, void* error, SoundProbe* self)
{
    const char* uri = gst_discoverer_info_get_uri(info);
    for (auto it = self->waiting_.begin(); it != self->waiting_.end(); ++it) {
        // With two probes of the same file waiting, the earlier one in the list takes the first
        // answer.
        if (uri && (*it)->uri == uri) {
            auto waiting = *it;
            // The copy in `waiting` keeps the record alive after it leaves the list, while the
            // handler runs.
            self->waiting_.erase(it);
            answer(*waiting, factsOf(info, static_cast<const GError*>(error)));
            return;
        }
    }
}

}  // namespace zarvel::platform
