/*
 * Drives the audio recording screen through the capture fixture. A captureAudio command opens a
 * simulated screen, taps on it are scripted, and the simulated clock is advanced. Each test then
 * checks the scripts the page received, the screen's state, the audio session, the log and the
 * .wav files left in the temporary folder. The helpers tie each step to the scripts it caused by
 * counting the web view's evaluations before the step.
 */
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/SoundProbe.h"
#include "plugins/media/AudioRecorderViewController.h"
#include "unit/plugins/media/CaptureFixture.h"
#include "unit/plugins/media/PictureSamples.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimRecorderScreens;
using testing::CaptureTest;
namespace fs = std::filesystem;

class RecorderScreenTest : public CaptureTest {
protected:
    // When no screen is up it returns a static empty Shown, so the test reports the failed check
    // and carries on instead of dereferencing null.
    SimRecorderScreens::Shown& shown()
    {
        auto* top = screens().top();
        EXPECT_NE(top, nullptr);
        static SimRecorderScreens::Shown none;
        return top ? *top : none;
    }

    // Opens the screen; answers what the page heard at once.
    std::vector<std::string> open(const char* options = nullptr)
    {
        // Requests are always made as "Audio1" unless a test sends its own command.
        return send("captureAudio", R"(["Audio1"])", options);
    }

    std::vector<std::string> tapDone()
    {
        size_t mark = view->evaluations.size();
        // A tap that is refused returns its reason as a string, and a tap that is accepted tests
        // false, so this expects acceptance.
        EXPECT_FALSE(screens().tapDone());
        return since(mark);
    }

    void record(std::chrono::milliseconds length)
    {
        ASSERT_FALSE(screens().tapRecord(true));
        advance(length);
        ASSERT_FALSE(screens().tapRecord(false));
        advance(1ms);  // the end is reported from the main loop
    }
};

// Done before any recording answers with error 3. The recorder must be released and the screen
// removed, or the next open would be refused as busy.
TEST_F(RecorderScreenTest, DoneRightAfterOpeningAnswersNoMediaAndFreesTheRecorder)
{
    EXPECT_TRUE(open().empty());
    EXPECT_TRUE(capture->inUse());
    EXPECT_EQ(shown().spoken, std::vector<std::string>{"screen changed"});
    EXPECT_TRUE(shown().recordEnabled);
    EXPECT_TRUE(shown().doneEnabled);
    EXPECT_EQ(tapDone(), std::vector<std::string>{errorScript("Audio1", 3)});
    EXPECT_FALSE(capture->inUse());
    EXPECT_EQ(screens().top(), nullptr);
    EXPECT_EQ(capture->recorderScreen(), nullptr);
    // A new request is accepted afterwards.
    EXPECT_TRUE(open().empty());
    EXPECT_NE(screens().top(), nullptr);
}

// While the first request holds the recorder, a second one is refused with code 1 at once. The
// first screen stays, and its own Done still answers for Audio1.
TEST_F(RecorderScreenTest, ASecondRequestWhileTheScreenIsUpIsBusy)
{
    open();
    EXPECT_EQ(send("captureAudio", R"(["Audio2"])"), std::vector<std::string>{errorScript("Audio2", 1)});
    EXPECT_NE(screens().top(), nullptr);
    EXPECT_EQ(tapDone(), std::vector<std::string>{errorScript("Audio1", 3)});
}

// With a 10-second limit, recording switches the screen to its stop face, hides nothing of the
// recording band, and disables Done. It also sets the session to Record and activates it.
TEST_F(RecorderScreenTest, ATimedRecordingStopsByItselfAndIsAnnounced)
{
    open(R"({"duration":10})");
    ASSERT_FALSE(screens().tapRecord(true));
    EXPECT_TRUE(shown().stopFace);
    EXPECT_FALSE(shown().recordingBandHidden);
    EXPECT_FALSE(shown().doneEnabled);
    EXPECT_EQ(screens().tapDone(), "the Done button is disabled");
    EXPECT_EQ(device.simAudio.simSession.category, platform::AudioSession::Category::Record);
    EXPECT_TRUE(device.simAudio.simSession.active);
    // The limit elapses, and the extra millisecond lets the end be reported from the main loop.
    advance(10s);
    advance(1ms);
    EXPECT_FALSE(shown().stopFace);
    EXPECT_TRUE(shown().recordingBandHidden);
    EXPECT_TRUE(shown().doneEnabled);
    EXPECT_FALSE(device.simAudio.simSession.active);
    EXPECT_EQ(shown().spoken.back(), "layout changed");  // from the tap
    // The announcement follows half a second after the layout change.
    advance(500ms);
    EXPECT_EQ(shown().spoken.back(), "announce: timed recording complete");
    EXPECT_NE(screens().top(), nullptr);  // the screen stays

    auto answer = tapDone();
    ASSERT_EQ(answer.size(), 1u);
    auto media = mediaFileOf(answer[0]);
    EXPECT_EQ(media.at("type"), "audio/wav");
    EXPECT_EQ(media.at("fullPath"), (temp / "audio_001.wav").string());
    // The file is named with the first free number, audio_001, and lasts the full limit.
    EXPECT_NEAR(platform::probeSoundFile(media.at("fullPath")).duration, 10.0, 0.01);
}

// Each recording of a timed screen gets the whole length: the limit of one stopped by hand does
// not cut the next one short.
TEST_F(RecorderScreenTest, EachTimedRecordingGetsTheWholeLength)
{
    // After 3 s recorded by hand, a shared limit would stop the next take at 7 s. Still recording
    // at 9 s shows that the full 10 s applies again.
    open(R"({"duration":10})");
    record(3s);
    ASSERT_FALSE(screens().tapRecord(true));
    advance(9s);
    EXPECT_TRUE(shown().stopFace) << "still recording";
    advance(1s);
    advance(1ms);
    EXPECT_FALSE(shown().stopFace);
    auto answer = tapDone();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_NEAR(platform::probeSoundFile(mediaFileOf(answer[0]).at("fullPath")).duration, 10.0, 0.01);
}

// Only a timed end speaks an announcement. A recording stopped by hand adds no spoken line
// containing "announce".
TEST_F(RecorderScreenTest, StoppingByHandIsNotAnnounced)
{
    open(R"({"duration":10})");
    record(3s);
    advance(1s);
    for (const auto& said : shown().spoken)
        EXPECT_EQ(said.find("announce"), std::string::npos) << said;
    auto answer = tapDone();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_NEAR(platform::probeSoundFile(mediaFileOf(answer[0]).at("fullPath")).duration, 3.0, 0.01);
}

// A duration of 0 and a missing duration both mean no limit: 100 s later the recording is still
// running.
TEST_F(RecorderScreenTest, UntimedForZeroAndForNoDuration)
{
    for (const char* options : {R"({"duration":0})", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(options ? options : "none");
        open(options);
        ASSERT_FALSE(screens().tapRecord(true));
        advance(100s);
        EXPECT_TRUE(shown().stopFace) << "still recording";
        ASSERT_FALSE(screens().tapRecord(false));
        advance(1ms);
        auto answer = tapDone();
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_NEAR(platform::probeSoundFile(mediaFileOf(answer[0]).at("fullPath")).duration, 100.0, 0.01);
    }
}

// A second take in the same screen overwrites audio_001, so the answer holds the 5-second take and
// no audio_002 is created.
TEST_F(RecorderScreenTest, RecordingAgainReplacesTheFirstRecording)
{
    open();
    record(2s);
    record(5s);
    auto answer = tapDone();
    ASSERT_EQ(answer.size(), 1u);
    auto media = mediaFileOf(answer[0]);
    EXPECT_EQ(media.at("name"), "audio_001.wav");
    EXPECT_NEAR(platform::probeSoundFile(media.at("fullPath")).duration, 5.0, 0.01);
    EXPECT_FALSE(fs::exists(temp / "audio_002.wav"));
}

// An existing audio_001 is skipped without being touched, and its content is read back to prove
// that.
TEST_F(RecorderScreenTest, TheFirstFreeNumberIsTaken)
{
    testing::writeFile(temp / "audio_001.wav", "taken");
    open();
    record(1s);
    auto answer = tapDone();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(mediaFileOf(answer[0]).at("name"), "audio_002.wav");
    std::ifstream kept(temp / "audio_001.wav");
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "taken");
}

// The label updates on a half-second tick and drops fractions: 59.5 s shows 0:59, and 60 s shows
// 1:00.
TEST_F(RecorderScreenTest, TheTimeLabelShowsWholeSeconds)
{
    open();
    ASSERT_FALSE(screens().tapRecord(true));
    EXPECT_EQ(shown().timeText, "0:00");
    struct Step {
        std::chrono::milliseconds at;
        const char* shows;
    };
    // The label follows every half second.
    const std::vector<Step> steps = {
        {500ms, "0:00"}, {1000ms, "0:01"}, {59500ms, "0:59"}, {60000ms, "1:00"}, {75000ms, "1:15"}};
    std::chrono::milliseconds now{0};
    for (const auto& step : steps) {
        advance(step.at - now);
        now = step.at;
        EXPECT_EQ(shown().timeText, step.shows) << step.at.count();
    }
}

TEST_F(RecorderScreenTest, FormatTime)
{
    // Minutes are not capped at an hour: 3725 s is 62 minutes and 5 seconds, so it shows "62:05".
    const std::vector<std::pair<long, const char*>> cases = {{0, "0:00"},  {5, "0:05"},    {59, "0:59"},   {60, "1:00"},
                                                             {75, "1:15"}, {600, "10:00"}, {3725, "62:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(AudioRecorderViewController::formatTime(seconds), text) << seconds;
}

// Every failure ends with the recorder released. A failure at setup, session start or during
// encoding closes the screen at once with error 0. A recording that ends unsuccessfully keeps the
// screen, and its Done answers error 0.
TEST_F(RecorderScreenTest, FailuresCloseOrKeepTheScreenAsTheirStateSays)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> act;
        bool closedAtOnce;
        const char* log;
    };
    auto path = [this] { return (temp / "audio_001.wav").string(); };
    const std::vector<Case> cases = {
        {"no microphone", [this] { device.simAudio.inputFailure = "no input"; }, [] {}, true,
         "Failed to initialize AVAudioRecorder: no input"},
        {"session cannot start", [this] { device.simAudio.simSession.activationFailure = "busy"; },
         [this] { EXPECT_FALSE(screens().tapRecord(true)); }, true, nullptr},
        {"encoding breaks off", [] {},
         [this, path] {
             EXPECT_FALSE(screens().tapRecord(true));
             advance(1s);
             EXPECT_EQ(device.simAudio.breakOff(path(), "the input vanished"), 1);
         },
         true, "error recording audio"},
        {"recording ends unsuccessfully", [] {},
         [this, path] {
             EXPECT_FALSE(screens().tapRecord(true));
             advance(1s);
             EXPECT_EQ(device.simAudio.finish(path(), false), 1);
         },
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device outlives the loop, so failures set for one case are cleared before the next
        // case arranges its own.
        device.simAudio.simSession.activationFailure.reset();
        device.simAudio.inputFailure.reset();
        c.arrange();
        size_t mark = view->evaluations.size();
        open();
        c.act();
        if (c.closedAtOnce) {
            EXPECT_EQ(since(mark), std::vector<std::string>{errorScript("Audio1", 0)});
            EXPECT_EQ(screens().top(), nullptr);
        } else {
            EXPECT_TRUE(since(mark).empty());
            EXPECT_TRUE(shown().doneEnabled);
            EXPECT_EQ(tapDone(), std::vector<std::string>{errorScript("Audio1", 0)});
        }
        EXPECT_FALSE(capture->inUse());
        if (c.log) {
            EXPECT_TRUE(logged(c.log));
        }
    }
}

TEST_F(RecorderScreenTest, LayoutComesFromThePictures)
{
    using platform::ScreenPicture;
    // Width 400. The microphone picture fills the width at its own height of 200, the controls sit
    // below it at y = 200, and the recording band is 30 high at the top. The button is centred in
    // the controls: x = (400 - 60) / 2 = 170 and y = 200 + (90 - 50) / 2 = 220.
    auto layout = AudioRecorderViewController::layoutFor(
        400, ScreenPicture{"microphone", {}, {320, 200}}, ScreenPicture{"controls_bg", {}, {10, 90}},
        ScreenPicture{"recording_bg", {}, {10, 30}}, ScreenPicture{"record_button", {}, {60, 50}},
        ScreenPicture{"stop_button", {}, {60, 50}});
    auto same = [](platform::RectF a, platform::RectF b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    EXPECT_TRUE(same(layout.microphoneFrame, {0, 0, 400, 200}));
    EXPECT_TRUE(same(layout.controlsFrame, {0, 200, 400, 90}));
    EXPECT_TRUE(same(layout.recordingFrame, {0, 0, 400, 30}));
    EXPECT_TRUE(same(layout.buttonFrame, {170, 220, 60, 50}));
    EXPECT_EQ(layout.timeText, "0:00");
    EXPECT_EQ(layout.timeHint, "recorded time in minutes and seconds");
    EXPECT_EQ(layout.buttonLabel, "toggle audio recording");
}

// A PNG named microphone in Capture.bundle beside the web folder replaces the shell's microphone
// picture, and its 150-pixel height sets the frame. Pictures missing from the bundle fall back to
// the shell's default size.
TEST_F(RecorderScreenTest, TheBundlesPicturesWinOverTheShells)
{
    auto bytes = device.cairoImages.pngRepresentation(testing::quarteredPicture(300, 150));
    ASSERT_TRUE(bytes);
    fs::create_directories(www.parent_path() / "Capture.bundle");
    testing::writeBytes(www.parent_path() / "Capture.bundle" / "microphone.png", *bytes);
    open();
    const auto& layout = shown().layout;
    EXPECT_EQ(layout.microphone.file, www.parent_path() / "Capture.bundle" / "microphone.png");
    EXPECT_EQ(layout.microphoneFrame.height, 150);
    EXPECT_TRUE(layout.controls.file.empty()) << "the shell's own";
    EXPECT_EQ(layout.controlsFrame.height, SimRecorderScreens::defaultSize("controls_bg").height);
}

}  // namespace
}  // namespace zarvel
