// Media capture timings, as whole-program runs (figures in README.md):
//  1. getFormatData of a large movie through the capture plugin (the discoverer on GStreamer's threads, the
//     answer on the main loop), beside gst-discoverer-1.0 on the same file in the same run, and beside a bare
//     in-process gst_discoverer_discover_uri (the floor).
//  2. Record button to recording started on the recorder screen: from the tap until the first samples have
//     reached the file writer (the recorder's position leaves 0), from an input paced like a microphone and
//     from a null sink's monitor.
// Usage: capture_bench MOVIE [TRIALS]  (MOVIE is made with gst-launch-1.0 when missing, about 100 MB)
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/capture/CaptureDevice.h"
#include "integration/media/MediaTestSupport.h"
#include "integration/media/NullSoundServer.h"
#include "platform/sim/SimRecorderScreens.h"
#include "plugins/media/AudioRecorderViewController.h"

namespace {

using namespace zarvel;
using Clock = std::chrono::steady_clock;
using test_support::runUntil;
namespace fs = std::filesystem;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Summary {
    double median, p90, max;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&values](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size())))]; };
    return {at(0.5), at(0.9), values.back()};
}

bool makeMovie(const fs::path& movie)
{
    // Motion JPEG at 1080p: about 300 KB a frame, 340 frames.
    std::string command =
        "gst-launch-1.0 -q -e videotestsrc num-buffers=340 pattern=smpte ! "
        "video/x-raw,width=1920,height=1080,framerate=30/1 ! jpegenc quality=95 ! qtmux ! "
        "filesink location=" +
        movie.string();
    gint status = -1;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

double discovererTool(const fs::path& movie)
{
    std::string command = "gst-discoverer-1.0 " + movie.string();
    auto start = Clock::now();
    gint status = -1;
    gchar* out = nullptr;
    g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr);
    double ms = msSince(start);
    g_free(out);
    return status == 0 ? ms : -1;
}

double bareDiscoverer(const fs::path& movie)
{
    auto start = Clock::now();
    GstDiscoverer* discoverer = gst_discoverer_new(5 * GST_SECOND, nullptr);
    gchar* uri = g_filename_to_uri(movie.c_str(), nullptr, nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
    double ms = msSince(start);
    g_free(uri);
    if (info)
        g_object_unref(info);
    g_object_unref(discoverer);
    return ms;
}

// A run whose answer holds no duration timed a refusal, not a reading: it counts as a failure.
double throughPlugin(test_support::CaptureOnDevice& app, const fs::path& movie)
{
    size_t before = app.evaluations().size();
    auto start = Clock::now();
    app.send("getFormatData", Value::array({"F1", movie.string(), "video/quicktime"}).dump());
    if (!runUntil([&] { return app.evaluations().size() > before; }, std::chrono::seconds(30)))
        return -1;
    double ms = msSince(start);
    Value answer = test_support::CaptureOnDevice::messageOf(app.evaluations().back());
    bool read = answer.is_object() && answer.contains("duration") && answer["duration"].is_number() &&
                answer["duration"].get<double>() > 0;
    if (!read)
        std::printf("the plugin did not read the movie: %s\n", app.evaluations().back().c_str());
    return read ? ms : -1;
}

void formatData(const fs::path& movie, int trials)
{
    if (!fs::exists(movie) && !makeMovie(movie)) {
        std::printf("could not make %s\n", movie.c_str());
        return;
    }
    test_support::CaptureOnDevice app{"audiotestsrc", false};
    // The plugin reads only the app's own files (a link out of its folders is refused): the movie goes in,
    // as a second name where the file system allows it, else as a copy.
    fs::path inApp = app.temp() / movie.filename();
    std::error_code linkError;
    fs::create_hard_link(movie, inApp, linkError);
    if (linkError)
        fs::copy_file(movie, inApp);
    std::vector<double> tool, bare, plugin;
    throughPlugin(app, inApp);  // GStreamer's start and the page cache, once
    for (int i = 0; i < trials; ++i) {
        tool.push_back(discovererTool(movie));
        bare.push_back(bareDiscoverer(movie));
        plugin.push_back(throughPlugin(app, inApp));
    }
    auto t = summarise(tool), b = summarise(bare), p = summarise(plugin);
    std::printf("getFormatData of %s (%.0f MB), %d trials, ms (median / p90 / max):\n", movie.filename().c_str(),
                double(fs::file_size(movie)) / 1e6, trials);
    std::printf("  gst-discoverer-1.0 (process)   %8.1f %8.1f %8.1f\n", t.median, t.p90, t.max);
    std::printf("  bare discoverer (in process)   %8.1f %8.1f %8.1f\n", b.median, b.p90, b.max);
    std::printf("  capture plugin getFormatData   %8.1f %8.1f %8.1f\n", p.median, p.p90, p.max);
    std::printf("  ratio plugin / gst-discoverer-1.0: %.2f; plugin / bare: %.2f\n", p.median / t.median,
                p.median / b.median);
}

void recordLatency(const std::string& input, int trials)
{
    test_support::CaptureOnDevice app{input, false};
    auto& screens = app.device.area<platform::sim::SimRecorderScreens>();
    std::vector<double> latencies;
    for (int i = 0; i < trials; ++i) {
        app.send("captureAudio", R"(["Audio1"])");
        auto screen = app.capture->recorderScreen();
        auto start = Clock::now();
        screens.tapRecord(true);
        bool started = runUntil([&] { return screen->recorder() && screen->recorder()->currentTime() > 0; },
                                std::chrono::seconds(5));
        latencies.push_back(started ? msSince(start) : -1);
        screens.tapRecord(false);
        runUntil([&] { return !screens.top()->stopFace; }, std::chrono::seconds(5));
        screens.tapDone();
    }
    auto l = summarise(latencies);
    std::printf("record tap to first samples in the file writer (%s), %d trials, ms: median %.1f, p90 %.1f, max %.1f\n",
                input.c_str(), trials, l.median, l.p90, l.max);
}

// "mic" has samples every few milliseconds, as a microphone does; the null sink's monitor waits for the
// sink's next two-second block while nothing plays, which says more about the fixture than the recorder.
void recordLatencies(int trials)
{
    test_support::NullSoundServer server{test_support::NullSoundServer::Input::Paced};
    if (!server.ready()) {
        recordLatency("audiotestsrc is-live=true", trials);
        return;
    }
    recordLatency("pulsesrc device=mic", trials);
    recordLatency("pulsesrc device=nullsink.monitor", trials);
}

}  // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    fs::path movie = argc > 1 ? argv[1] : "capture-bench-movie.mov";
    int trials = argc > 2 ? std::atoi(argv[2]) : 10;
    formatData(movie, trials);
    recordLatencies(std::max(trials, 20));
    return 0;
}
