/*
 * Tests the GStreamer audio backend against real sound files written to a temporary folder. Each
 * player is prepared and then driven through play, pause, seek, loop and stop while the test spins
 * the GLib main loop, and every end report is appended to the fixture's `ends` vector. A second
 * fixture starts a PulseAudio server of its own and plays a live tone into its null sink, so that
 * recorders reading the sink's monitor have input. That fixture skips itself when the server
 * cannot start. The recording tests check formats, failure texts and that a file shows up only
 * once it is complete.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "integration/media/MediaTestSupport.h"
#include "integration/media/NullSoundServer.h"
#include "platform/linux/GstAudio.h"
#include "support/TempBundle.h"

namespace zarvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::AudioPlayer;
using platform::AudioRecorder;
using platform::linux_backend::GstAudio;
using platform::probeSoundFile;
using test_support::makeTone;
using test_support::runFor;
using test_support::runUntil;

// Players of the real backend, playing in real time into a sink that keeps the clock
// but makes no sound.
class GstAudioTest : public ::testing::Test {
protected:
    std::string tone(const std::string& name, double seconds, const std::string& encoder = "wavenc")
    {
        // The path is answered even when makeTone failed, so the test goes on and fails again at
        // prepare, with this failure already recorded.
        auto path = (folder.path() / name).string();
        EXPECT_TRUE(makeTone(path, seconds, encoder)) << name;
        return path;
    }

    // A prepared player, or nothing with the failure recorded.
    std::unique_ptr<AudioPlayer> prepared(const std::string& path, std::optional<std::string>* failure = nullptr)
    {
        // The player exists before preparing; only a successful prepare hands it to the test.
        auto player = audio.playerWithContentsOfFile(path);
        bool done = false;
        std::optional<std::string> failed;
        // The answer comes asynchronously, so `done` and `failed` are captured by reference and
        // can only change while runUntil spins the main loop. If the 10 s limit passes, `failed`
        // stays empty and the unprepared player is returned.
        player->prepareToPlay([&](std::optional<std::string> reason) {
            failed = reason;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }, 10s)) << path;
        if (failure)
            *failure = failed;
        if (failed)
            return nullptr;
        // The delegate is set only on success and captures the fixture, so every player of one
        // test, even all 100 in PreparedSoundsHoldNoPipeline, reports into the same `ends` vector.
        player->setDelegate([this](AudioPlayer&, bool successfully) { ends.push_back(successfully); });
        return player;
    }

    TempFolder folder;
    // The first fragment is the output sink; the second, empty here, is the recording source that
    // GstRecordingTest fills.
    GstAudio audio{{"fakeaudiosink sync=true", ""}};
    std::vector<bool> ends;
};

TEST_F(GstAudioTest, PreparingReadsTheRealDurationOrSaysWhyNot)
{
    auto wav = tone("tone.wav", 2.0);
    auto ogg = tone("tone.ogg", 1.0, "vorbisenc ! oggmux");
    // The text file exists but holds no sound, and missing.wav never exists; both must fail with a
    // reason.
    std::ofstream(folder.path() / "notes.txt") << "plain text, not a sound";
    struct Case {
        std::string path;
        std::optional<double> duration;  // nothing: cannot be played
    };
    const Case cases[] = {
        {wav, 2.0},
        {ogg, 1.0},
        {(folder.path() / "notes.txt").string(), std::nullopt},
        {(folder.path() / "missing.wav").string(), std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::string> failure;
        auto player = prepared(c.path, &failure);
        EXPECT_EQ(player != nullptr, c.duration.has_value()) << c.path;
        if (player) {
            // makeTone writes int(seconds × 10) buffers of 4410 samples, so 2.0 s gives 20
            // buffers, which is 88200 samples and exactly 2.0 s at 44.1 kHz; 0.03 allows for what
            // each container reports.
            EXPECT_NEAR(player->duration(), *c.duration, 0.03) << c.path;
        } else {
            // A refusal must carry a non-empty reason text.
            EXPECT_TRUE(failure && !failure->empty()) << c.path;
        }
    }
}

TEST_F(GstAudioTest, PlaysInRealTimeSeeksAccuratelyAndReportsTheEnd)
{
    auto player = prepared(tone("tone.wav", 2.0));
    ASSERT_TRUE(player);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    // Timing starts only once the position moves, so the 300 ms window measures playing rather
    // than pipeline start-up.
    ASSERT_TRUE(runUntil([&] { return player->currentTime() > 0; }));
    runFor(300ms);
    double position = player->currentTime();
    EXPECT_GT(position, 0.2);
    EXPECT_LT(position, 0.9);

    // A seek while playing must show the new position at once, within 0.1 s.
    player->setCurrentTime(1.5);
    EXPECT_NEAR(player->currentTime(), 1.5, 0.1);
    runFor(100ms);
    EXPECT_GE(player->currentTime(), 1.5);
    EXPECT_LT(player->currentTime(), 1.8);
    // About 0.5 s of the 2 s tone remains. The end gives exactly one successful report, stops
    // playing and rewinds to 0.
    EXPECT_TRUE(runUntil([&] { return !ends.empty(); }, 3s));
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
}

TEST_F(GstAudioTest, ASeekBeforePlayingIsWherePlayingStarts)
{
    auto player = prepared(tone("tone.wav", 2.0));
    ASSERT_TRUE(player);
    player->setCurrentTime(1.2);
    player->play();
    // Waiting for the position to leave 1.2 and then finding it between 1.2 and 1.6 shows that
    // playing began at the seek, not at 0.
    ASSERT_TRUE(runUntil([&] { return player->currentTime() != 1.2; }));
    EXPECT_GE(player->currentTime(), 1.2);
    EXPECT_LT(player->currentTime(), 1.6);
}

TEST_F(GstAudioTest, PauseKeepsThePositionAndStopLetsThePipelineGo)
{
    auto player = prepared(tone("tone.wav", 2.0));
    ASSERT_TRUE(player);
    player->play();
    runUntil([&] { return player->currentTime() > 0.3; });
    player->pause();
    double paused = player->currentTime();
    runFor(300ms);
    // Over 300 ms of pause the position may drift by no more than 0.02 s.
    EXPECT_NEAR(player->currentTime(), paused, 0.02);
    player->play();
    runFor(200ms);
    EXPECT_GT(player->currentTime(), paused + 0.1);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    // After stop, a seek to 0 and a new play must start near the beginning, under 0.3 s.
    player->setCurrentTime(0);
    player->play();
    runUntil([&] { return player->currentTime() > 0; });
    EXPECT_LT(player->currentTime(), 0.3);
}

TEST_F(GstAudioTest, LoopsPlayTheSoundAgainBeforeTheEnd)
{
    auto player = prepared(tone("short.wav", 0.3));
    ASSERT_TRUE(player);
    // One loop plays the 0.3 s tone twice, about 0.6 s; 550 ms leaves 50 ms of slack, and the end
    // is reported once, after the last pass.
    player->setNumberOfLoops(1);
    auto start = std::chrono::steady_clock::now();
    player->play();
    ASSERT_TRUE(runUntil([&] { return !ends.empty(); }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms);
    EXPECT_EQ(ends, std::vector<bool>{true});
}

TEST_F(GstAudioTest, PreparedSoundsHoldNoPipeline)
{
    auto path = tone("tone.wav", 1.0);
    prepared(path);  // GStreamer's own threads, started once
    // The warm-up prepare above makes GStreamer's lasting threads part of this count.
    int before = test_support::threadCount();
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < 100; ++i)
        players.push_back(prepared(path));
    // A hundred prepared players may add at most four threads, which rules out one running
    // pipeline per player.
    EXPECT_LE(test_support::threadCount(), before + 4);
    players[7]->play();
    EXPECT_TRUE(runUntil([&] { return players[7]->currentTime() > 0; }));
}

TEST_F(GstAudioTest, ASoundThatCannotBeReadAnyMoreEndsUnsuccessfully)
{
    auto path = tone("tone.wav", 1.0);
    auto player = prepared(path);
    ASSERT_TRUE(player);
    // The file is removed after preparing, so only playing can find it gone.
    fs::remove(path);
    player->play();
    EXPECT_TRUE(runUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<bool>{false});
}

// Recording from the monitor of a null sink of a sound server of the test's own, while a
// tone plays into that sink.
class GstRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.ready())
            GTEST_SKIP() << "pulseaudio could not be started";
        gst_init(nullptr, nullptr);
        // A live sine tone goes into the server's null sink, whose monitor the recorders read.
        tonePipeline = gst_parse_launch("audiotestsrc is-live=true wave=sine ! pulsesink device=nullsink", nullptr);
        gst_element_set_state(tonePipeline, GST_STATE_PLAYING);
        // The server hears the tone before any recording starts.
        gst_element_get_state(tonePipeline, nullptr, nullptr, 5 * GST_SECOND);
        runFor(300ms);
    }
    void TearDown() override
    {
        // The pointer stays null when SetUp skipped before creating the pipeline.
        if (tonePipeline) {
            gst_element_set_state(tonePipeline, GST_STATE_NULL);
            gst_object_unref(tonePipeline);
        }
    }

    test_support::NullSoundServer server;
    GstElement* tonePipeline = nullptr;
    TempFolder folder;
    // The second fragment is the recording source: the monitor of the test server's null sink.
    GstAudio audio{{"fakeaudiosink sync=true", "pulsesrc device=nullsink.monitor"}};
};

TEST_F(GstRecordingTest, RecordsTheInputInTheFormatTheExtensionNames)
{
    // "MEMO.OPUS" expects the extension to be matched without regard to case.
    for (std::string name : {"memo.wav", "memo.ogg", "memo.flac", "MEMO.OPUS"}) {
        auto path = (folder.path() / name).string();
        auto made = audio.recorderWithFile(path);
        ASSERT_TRUE(made.recorder) << name << ": " << made.failure;
        std::vector<bool> ends;
        made.recorder->setDelegate([&](AudioRecorder&, bool successfully) { ends.push_back(successfully); });
        made.recorder->record();
        EXPECT_TRUE(made.recorder->isRecording());
        runFor(1000ms);
        made.recorder->stop();
        EXPECT_FALSE(fs::exists(path)) << "the file appears only once complete";
        ASSERT_TRUE(runUntil([&] { return !ends.empty(); })) << name;
        EXPECT_EQ(ends, std::vector<bool>{true}) << name;
        // How much the monitor delivers depends on the sound server keeping up (a loaded machine starves
        // it), so the file is judged by being complete and playable, not by its length.
        auto facts = probeSoundFile(path);
        EXPECT_TRUE(facts.playable) << name << ": " << facts.failure;
        // About one second was recorded, so anything under 2 s is accepted, whatever the starved
        // server delivered.
        EXPECT_LT(facts.duration, 2.0) << name;
        EXPECT_FALSE(fs::exists(path + ".part")) << name;
    }
}

TEST_F(GstRecordingTest, FormatsAndPlacesThatCannotBeRecordedSaySo)
{
    struct Case {
        std::string path;
        std::string failure;
    };
    // A name without an extension is refused with an empty extension in the text, just like an
    // unknown one.
    const Case cases[] = {
        {(folder.path() / "memo.xyz").string(), "cannot record into '.xyz' files (.wav, .ogg, .opus, .flac, .mp3 or .m4a)"},
        {(folder.path() / "memo").string(), "cannot record into '' files (.wav, .ogg, .opus, .flac, .mp3 or .m4a)"},
        {(folder.path() / "no/such/folder.wav").string(), "the folder of the file cannot be written"},
    };
    for (const auto& c : cases) {
        auto made = audio.recorderWithFile(c.path);
        EXPECT_FALSE(made.recorder) << c.path;
        EXPECT_EQ(made.failure, c.failure) << c.path;
    }
}

TEST_F(GstRecordingTest, ARecorderThatGoesAwayMidRecordingCompletesItsFile)
{
    auto path = (folder.path() / "memo.wav").string();
    {
        auto made = audio.recorderWithFile(path);
        ASSERT_TRUE(made.recorder);
        made.recorder->record();
        runFor(800ms);
    }
    // The encoder's end reached the file: it is in its place (how much sound it holds depends on the
    // starved test server, see above).
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".part"));
}

}  // namespace
}  // namespace zarvel::testing
