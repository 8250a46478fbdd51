#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>

#include "integration/capture/CaptureDevice.h"
#include "integration/media/MediaTestSupport.h"
#include "integration/media/NullSoundServer.h"
#include "platform/SoundProbe.h"
#include "platform/sim/SimRecorderScreens.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using test_support::runFor;
using test_support::runUntil;
namespace fs = std::filesystem;

// A timed recording on the recorder screen from the monitor of a null sink of a sound server of the
// test's own, while a tone plays into that sink. The server takes up to a second to deliver the
// first samples here: the file must still hold the whole length.
TEST(CaptureRecordingTest, ATimedRecordingFromTheSoundServerLastsItsDuration)
{
    test_support::NullSoundServer server;
    if (!server.ready())
        GTEST_SKIP() << "pulseaudio could not be started";
    gst_init(nullptr, nullptr);
    GstElement* tone = gst_parse_launch("audiotestsrc is-live=true wave=sine ! pulsesink device=nullsink", nullptr);
    gst_element_set_state(tone, GST_STATE_PLAYING);
    gst_element_get_state(tone, nullptr, nullptr, 5 * GST_SECOND);
    runFor(300ms);

    test_support::CaptureOnDevice app{"pulsesrc device=nullsink.monitor", false};
    auto& screens = app.device.area<platform::sim::SimRecorderScreens>();
    app.send("captureAudio", R"(["Audio1"])", R"({"duration":3})");
    ASSERT_FALSE(screens.tapRecord(true));
    ASSERT_TRUE(runUntil([&] { return !screens.top()->stopFace; }, 10s)) << "stops by itself";
    ASSERT_FALSE(screens.tapDone());
    gst_element_set_state(tone, GST_STATE_NULL);
    gst_object_unref(tone);

    ASSERT_EQ(app.evaluations().size(), 1u);
    auto files = test_support::CaptureOnDevice::messageOf(app.evaluations()[0]);
    ASSERT_EQ(files.size(), 1u) << app.evaluations()[0];
    EXPECT_EQ(files[0].at("name"), "audio_001.wav");
    auto facts = platform::probeSoundFile(files[0].at("fullPath").get<std::string>());
    ASSERT_TRUE(facts.playable) << facts.failure;
    // The recorder counts the sound it writes: the length is off by one input buffer at most.
    EXPECT_NEAR(facts.duration, 3.0, 0.05);
}

// Media the test makes with gst-launch-1.0, read through the capture plugin with the discoverer on
// GStreamer's threads.
class CaptureFormatTest : public ::testing::Test {
protected:
    static bool launch(const std::string& pipeline)
    {
        std::string command = "gst-launch-1.0 -q -e " + pipeline;
        gint status = -1;
        return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
    }

    // Asks for the format data, with the media file's type when it has one (as the page's media
    // file object does), and runs the main loop until the answer comes.
    Value formatData(const fs::path& path, bool& answeredAtOnce, const char* type = nullptr)
    {
        size_t before = app.evaluations().size();
        Value arguments = Value::array({"F1", path.string()});
        if (type)
            arguments.push_back(type);
        app.send("getFormatData", arguments.dump());
        answeredAtOnce = app.evaluations().size() > before;
        EXPECT_TRUE(runUntil([&] { return app.evaluations().size() > before; }, 10s)) << path;
        return app.evaluations().size() > before ? test_support::CaptureOnDevice::messageOf(app.evaluations().back())
                                                 : Value();
    }

    test_support::CaptureOnDevice app{"audiotestsrc", false};
};

TEST_F(CaptureFormatTest, MoviesAndSoundsMadeWithGstLaunch)
{
    auto movie = app.temp() / "clip.mov";
    auto vorbis = app.temp() / "tone.ogg";
    auto wave = app.temp() / "tone.wav";
    ASSERT_TRUE(
        launch("videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! "
               "qtmux ! filesink location=" +
               movie.string()));
    ASSERT_TRUE(
        launch("audiotestsrc num-buffers=100 samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=1 ! "
               "audioconvert ! vorbisenc bitrate=64000 ! oggmux ! filesink location=" +
               vorbis.string()));
    ASSERT_TRUE(
        launch("audiotestsrc num-buffers=20 samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=1,"
               "format=S16LE ! wavenc ! filesink location=" +
               wave.string()));
    auto garbage = app.temp() / "broken.mov";
    testing::writeFile(garbage, std::string(100000, 'x'));

    bool atOnce = true;
    auto data = formatData(movie, atOnce);
    EXPECT_FALSE(atOnce) << "a movie is read off the main loop";
    EXPECT_NEAR(data.at("duration").get<double>(), 2.0, 0.05);
    EXPECT_EQ(data.at("width"), 320);
    EXPECT_EQ(data.at("height"), 240);

    // The simulated device's small type table knows no .ogg: the type comes with the file, as a
    // recorded or picked media file's does.
    data = formatData(vorbis, atOnce, "audio/ogg");
    EXPECT_NEAR(data.at("duration").get<double>(), 10.0, 0.05);
    EXPECT_NEAR(data.at("bitrate").get<double>(), 64000, 1) << "the stream's own bit rate";

    data = formatData(wave, atOnce);
    EXPECT_NEAR(data.at("duration").get<double>(), 2.0, 0.01);
    EXPECT_NEAR(data.at("bitrate").get<double>(), 44100 * 16, 1000);

    data = formatData(garbage, atOnce);
    EXPECT_EQ(data, Value::parse(R"({"codecs":null,"bitrate":0,"height":0,"width":0,"duration":0})"));
}

TEST_F(CaptureFormatTest, APluginThatGoesMidReadAnswersNothingAndCrashesNothing)
{
    auto movie = app.temp() / "clip.mov";
    ASSERT_TRUE(launch("videotestsrc num-buffers=25 ! jpegenc ! qtmux ! filesink location=" + movie.string()));
    app.send("getFormatData", Value::array({"F1", movie.string(), "video/quicktime"}).dump());
    app.capture.reset();
    runFor(1500ms);
    EXPECT_TRUE(app.evaluations().empty());
}

}  // namespace
}  // namespace zarvel
