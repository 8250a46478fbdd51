// Sound through the platform backend beside a bare GStreamer pipeline, in the same run:
//   play-to-first-position: from play() until the position query first answers more than 0;
//   seek latency: from a seek while playing until the position has moved past the target;
//   memory: resident size and threads with 100 prepared sounds, beside 100 prerolled playbins.
// Both sides play into "fakeaudiosink sync=true", so they keep the real clock without a sound card.
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "integration/media/MediaTestSupport.h"
#include "platform/linux/GstAudio.h"

namespace {

using Clock = std::chrono::steady_clock;
using zarvel::platform::AudioPlayer;
using zarvel::platform::linux_backend::GstAudio;
using zarvel::test_support::runUntil;
constexpr const char* kSink = "fakeaudiosink sync=true";

// Converts the elapsed steady-clock time to fractional milliseconds, so 1500 µs reads as 1.5.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's samples in their original order. For
// an even count it picks the upper of the two middle values: with 20 rounds it returns index 10,
// the eleventh smallest. It needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The second field of /proc/self/statm is the resident size in pages; with 4096-byte pages each
// page adds 4 KiB. If the file cannot be read, both fields stay 0.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bare pipeline: a playbin playing the file, as gst-play-1.0 sets one up.
class BarePlayer {
public:
    // gst_object_ref_sink takes over playbin's floating reference, so the single unref in the
    // destructor frees it. The sink is parsed as a bin with ghost pads (TRUE) so that playbin can
    // link to it as its audio-sink.
    explicit BarePlayer(const std::string& uri)
    {
        pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr)));
        GstElement* sink = gst_parse_bin_from_description(kSink, TRUE, nullptr);
        g_object_set(pipeline_, "uri", uri.c_str(), "audio-sink", sink, nullptr);
    }
    // Going to NULL first stops the streaming threads before the last reference is dropped.
    ~BarePlayer()
    {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    void setState(GstState state) { gst_element_set_state(pipeline_, state); }
    // Answers 0 while the query fails, for example before preroll, so the callers' "position > 0"
    // waits keep looping.
    double position()
    {
        gint64 nanoseconds = 0;
        return gst_element_query_position(pipeline_, GST_FORMAT_TIME, &nanoseconds) ? nanoseconds / 1e9 : 0;
    }
    // FLUSH discards data already queued, so the next position reports come from the new spot.
    // ACCURATE lands on the exact time rather than a nearby sync point. 2.0 s becomes
    // 2,000,000,000 ns.
    void seek(double seconds)
    {
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                gint64(seconds * GST_SECOND));
    }
    // Waits for the pipeline to finish a state change.
    void settle() { gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND); }

private:
    GstElement* pipeline_;
};

// Runs the main loop until the prepare callback fires. Capturing done by reference is sound
// because runUntil returns before this frame does.
std::unique_ptr<AudioPlayer> preparedPlayer(GstAudio& audio, const std::string& path)
{
    auto player = audio.playerWithContentsOfFile(path);
    bool done = false;
    player->prepareToPlay([&done](auto) { done = true; });
    runUntil([&done] { return done; });
    return player;
}

}  // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string path = "/tmp/zarvel-audio-bench.wav";
    // A 3-second tone leaves room after the 2.0 s seek for the position to pass 2.005 before the
    // sound ends.
    if (!zarvel::test_support::makeTone(path, 3.0)) {
        std::fprintf(stderr, "cannot make the test sound\n");
        return 1;
    }
    std::string uri = zarvel::platform::fileUri(path);
    GstAudio audio({kSink, ""});

    std::vector<double> barePlay, ourPlay, bareSeek, ourSeek;
    // The bare timing starts from a pipeline that is not yet prerolled. The backend timing starts
    // from a player that preparedPlayer already prepared.
    auto measureBare = [&] {
        BarePlayer bare(uri);
        auto start = Clock::now();
        bare.setState(GST_STATE_PLAYING);
        runUntil([&] { return bare.position() > 0; });
        barePlay.push_back(millisecondsSince(start));
        // Waits for PLAYING to complete so the seek is not queued behind the state change.
        bare.settle();
        start = Clock::now();
        bare.seek(2.0);
        // 2.005 is 5 ms past the target, so the timing ends only once playback has moved beyond
        // the seek point.
        runUntil([&] { return bare.position() > 2.005; });
        bareSeek.push_back(millisecondsSince(start));
    };
    auto measureBackend = [&] {
        auto player = preparedPlayer(audio, path);
        auto start = Clock::now();
        player->play();
        runUntil([&] { return player->currentTime() > 0; });
        ourPlay.push_back(millisecondsSince(start));
        // With a predicate that never holds, this just turns the main loop for 20 ms, letting
        // playback run before the seek as settle() does for the bare side.
        runUntil([] { return false; }, std::chrono::milliseconds(20));
        start = Clock::now();
        player->setCurrentTime(2.0);
        runUntil([&] { return player->currentTime() > 2.005; });
        ourSeek.push_back(millisecondsSince(start));
    };
    // Alternating which goes first, so that neither always finds the file and the plugins warm.
    for (int round = 0; round < rounds; ++round) {
        // Odd rounds run bare first and even rounds run the backend first.
        if (round % 2) {
            measureBare();
            measureBackend();
        } else {
            measureBackend();
            measureBare();
        }
    }
    // A ratio above 1 means the backend took longer than the bare pipeline.
    std::printf("play to first position: bare %.2f ms, backend %.2f ms, ratio %.2f (median of %d)\n",
                median(barePlay), median(ourPlay), median(ourPlay) / median(barePlay), rounds);
    std::printf("seek to moving past the target: bare %.2f ms, backend %.2f ms, ratio %.2f (median of %d)\n",
                median(bareSeek), median(ourSeek), median(ourSeek) / median(bareSeek), rounds);

    // The first delta includes any one-time cost of the first sound. The second shows the growth
    // across all 100.
    long base = residentKiB();
    int threads = zarvel::test_support::threadCount();
    std::vector<std::unique_ptr<AudioPlayer>> prepared;
    prepared.push_back(preparedPlayer(audio, path));
    long afterFirst = residentKiB();
    for (int i = 1; i < 100; ++i)
        prepared.push_back(preparedPlayer(audio, path));
    std::printf("100 prepared sounds: resident +%ld KiB after the first, +%ld KiB after 100; threads %d -> %d\n",
                afterFirst - base, residentKiB() - base, threads, zarvel::test_support::threadCount());
    // The prepared sounds are released before the bare side takes its own baseline.
    prepared.clear();

    base = residentKiB();
    threads = zarvel::test_support::threadCount();
    std::vector<std::unique_ptr<BarePlayer>> prerolled;
    for (int i = 0; i < 100; ++i) {
        prerolled.push_back(std::make_unique<BarePlayer>(uri));
        // PAUSED followed by settle() is a preroll: the pipeline is built and holds its first
        // buffer.
        prerolled.back()->setState(GST_STATE_PAUSED);
        prerolled.back()->settle();
        if (i == 0)
            afterFirst = residentKiB();
    }
    std::printf("100 prerolled playbins: resident +%ld KiB after the first, +%ld KiB after 100; threads %d -> %d\n",
                afterFirst - base, residentKiB() - base, threads, zarvel::test_support::threadCount());
    prerolled.clear();
    // Deletes the generated tone from /tmp.
    std::remove(path.c_str());
    return 0;
}
