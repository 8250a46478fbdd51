/*
 * Tests the sound plugin's commands on the simulated device: the fixture sends an action with a
 * callback id, a media id and arguments, returns the scripts the plugin evaluates, and advances
 * simulated time. The tests cover how resource strings resolve to file or remote URLs only inside
 * the app folders, and the state and error scripts each command answers. They also cover loop
 * counts, position and seeking, recording, release and memory warnings. Durations follow from
 * sample counts, so the 23456-sample file a plays as 2.346 s and ends after 2346 ms.
 */
#include "unit/plugins/media/SoundFixture.h"

namespace zarvel::testing {
namespace {

// The success callback for callback id C with message OK and keepCallback false, which prepare
// answers after its state.
const std::string kOk = "Zarvel.callbackSuccess('C',{\"status\":1,\"message\":\"OK\",\"keepCallback\":false});";

// seconds is a double, so position(-1) writes -1 as a floating value through Value::dump, matching
// what getCurrentPosition sends.
std::string position(double seconds)
{
    return "Zarvel.callbackSuccess('C',{\"status\":1,\"message\":" + Value(seconds).dump() + ",\"keepCallback\":false});";
}

class SoundTest : public SoundFixture {
protected:
    // 2.3456 s of sound in the documents folder.
    std::string a = makeSound(docs / "a.wav", 23456);
};

TEST_F(SoundTest, ResourcesResolveInsideTheAppFoldersOnly)
{
    makeSound(www / "web.wav", 100);
    makeSound(temp / "t.wav", 100);
    makeSound(outside / "o.wav", 100);
    makeSound(docs / "sub" / "b.wav", 100);
    // The link lies inside docs but points outside, and it resolves to nothing, so a link is
    // judged by its target.
    fs::create_symlink(outside / "o.wav", docs / "link.wav");
    std::string wwwPath = (www / "web.wav").string();
    struct Case {
        std::string resource;
        std::optional<std::string> path;  // nothing: unknown
        // An empty logLine means no log line is checked for that case.
        std::string logLine;
    };
    const Case cases[] = {
        {"documents://sub/b.wav", (docs / "sub/b.wav").string(),
         "Will use resource 'documents://sub/b.wav' from the documents folder with path = " + docs.string() + "/sub/b.wav"},
        {"web.wav", wwwPath, "Found resource '" + wwwPath + "' in the web folder."},
        {(temp / "t.wav").string(), (temp / "t.wav").string(), ""},
        {a, a, "Will attempt to use file resource '" + a + "'"},
        {(outside / "o.wav").string(), std::nullopt, "Unknown resource '" + (outside / "o.wav").string() + "'"},
        {(docs / "link.wav").string(), std::nullopt, ""},
        {docs.string() + "/../outside/o.wav", std::nullopt, ""},
        {"documents://missing.wav", std::nullopt, ""},
        {"https://example.com/a.wav", std::nullopt, "Unknown resource 'https://example.com/a.wav'"},
        {"nothing-here.wav", std::nullopt, ""},
        {"documents://sub", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto resolved = sound->urlForResource(c.resource);
        // An unresolved resource compares as nullopt against the expected path.
        EXPECT_EQ(resolved ? resolved->path : std::nullopt, c.path) << c.resource;
        if (resolved) {
            EXPECT_EQ(resolved->url, "file://" + *c.path) << c.resource;
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logged(c.logLine)) << c.logLine;
        }
    }
    // An http address resolves to itself with no local path, while the https case above was
    // unknown.
    auto remote = sound->urlForResource("http://127.0.0.1/x.mp3");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->url, "http://127.0.0.1/x.mp3");
    EXPECT_FALSE(remote->path);
    EXPECT_TRUE(logged("Will use resource 'http://127.0.0.1/x.mp3' from the Internet."));
}

// A repeated prepare on m1 ignores its new resource and logs nothing, as the unchanged line count
// shows. After play, prepare reports state 2.
TEST_F(SoundTest, PrepareAnswersStateAndOkAndResolvesOnlyOnce)
{
    EXPECT_EQ(send("prepare", {"C", "m1", a}), state("m1", 1) + "\n" + kOk);
    size_t lines = device.recordedLog().lines.size();
    EXPECT_EQ(send("prepare", {"C", "m1", "ignored.wav"}), state("m1", 1) + "\n" + kOk);
    EXPECT_EQ(device.recordedLog().lines.size(), lines);
    send("play", {"P", "m1"});
    EXPECT_EQ(send("prepare", {"C", "m1"}), state("m1", 2) + "\n" + kOk);
}

// A resource that cannot be used gets error 1 with a message and then error 4. A documents file
// that is not a sound gets only error 4, because the player fails to start.
TEST_F(SoundTest, ResourcesThatCannotBeUsedOrPlayedGetTheirErrors)
{
    writeFile(docs / "notes.txt", "not a sound at all");
    std::string refused = "Cannot use audio file from resource '";
    struct Case {
        Value resource;
        std::string expected;
    };
    const Case cases[] = {
        {(outside / "x.wav").string(), error("m", 1, refused + (outside / "x.wav").string() + "'") + "\n" + error("m", 4)},
        {"https://example.com/a.wav", error("m", 1, refused + "https://example.com/a.wav'") + "\n" + error("m", 4)},
        {"", error("m", 1, refused + "'") + "\n" + error("m", 4)},
        {(docs / "notes.txt").string(), error("m", 4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send("prepare", {"C", "m", c.resource}), c.expected) << c.resource;
        // Releasing between cases lets each case begin with a fresh m.
        send("release", {"C", "m"});
    }
    const auto& lines = device.recordedLog().lines;
    // Only the notes.txt case reaches the player, so exactly one start failure is logged.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line.starts_with("Failed to initialize AVAudioPlayer: "); }),
              1);
    // play reports only the error of the resource.
    EXPECT_EQ(send("play", {"C", "n", (outside / "x.wav").string()}),
              error("n", 1, refused + (outside / "x.wav").string() + "'"));
}

TEST_F(SoundTest, PlayReportsTheRoundedDurationThenRunsToTheEnd)
{
    // 2.3456 s is rounded to 2.346. After 2000 ms nothing is reported; the next 400 ms pass 2346
    // ms and bring state 4.
    EXPECT_EQ(send("play", {"C", "m", a}), played("m", "2.346"));
    EXPECT_TRUE(logged("Playing audio sample '" + a + "'"));
    EXPECT_EQ(advance(2000), "");
    EXPECT_EQ(advance(400), state("m", 4));
    EXPECT_TRUE(logged("Finished playing audio sample '" + a + "'"));
}

TEST_F(SoundTest, NumberOfLoopsCountsPassesAndZeroRepeatsWithoutEnd)
{
    struct Case {
        Value options;
        int passes;  // 0: without end
    };
    const Case cases[] = {{absentValue(), 1}, {{{"numberOfLoops", 1}}, 1}, {{{"numberOfLoops", 3}}, 3},
                          {{{"numberOfLoops", 0}}, 0}};
    for (const auto& c : cases) {
        send("play", {"C", "m", a}, c.options);
        // Each pass lasts 2346 ms, so numberOfLoops 3 ends at 7038 ms: the advance to 7028 is
        // silent and the next 20 ms bring state 4. For 0 passes, even 100010 ms bring nothing. An
        // absent option behaves as a single pass.
        int endsAfter = c.passes ? c.passes * 2346 : 100000;
        EXPECT_EQ(advance(endsAfter - 10), "") << c.options;
        EXPECT_EQ(advance(20), c.passes ? state("m", 4) : "") << c.options;
        send("release", {"C", "m"});
    }
}

TEST_F(SoundTest, PositionSeekPauseAndStop)
{
    send("play", {"C", "m", a});
    advance(500);
    EXPECT_EQ(send("getCurrentPosition", {"C", "m"}), status("m", 3, "0.500") + "\n" + position(0.5));
    // seekTo answers the position with six decimals, while getCurrentPosition uses three.
    EXPECT_EQ(send("seekTo", {"C", "m", nullptr, 1500}), status("m", 3, "1.500000"));
    // A seek to 0 answers nothing and leaves the position at 1.5 s, as the 1.750 reading after 250
    // ms shows.
    EXPECT_EQ(send("seekTo", {"C", "m", nullptr, 0}), "");
    advance(250);
    EXPECT_EQ(send("getCurrentPosition", {"C", "m"}), status("m", 3, "1.750") + "\n" + position(1.75));
    EXPECT_EQ(send("pause", {"C", "m"}), state("m", 3));
    EXPECT_TRUE(logged("Paused playing audio sample '" + a + "'"));
    // While paused the position reads -1, although the sound keeps its place and resumes from 1.75
    // s.
    EXPECT_EQ(send("getCurrentPosition", {"C", "m"}), status("m", 3, "-1.000") + "\n" + position(-1));
    // Playing again goes on where it paused.
    send("play", {"C", "m"});
    advance(100);
    EXPECT_EQ(send("getCurrentPosition", {"C", "m"}), status("m", 3, "1.850") + "\n" + position(1.85));
    // Playing while playing starts over.
    EXPECT_EQ(send("play", {"C", "m"}), played("m", "2.346"));
    EXPECT_EQ(send("getCurrentPosition", {"C", "m"}), status("m", 3, "0.000") + "\n" + position(0));
    // After stop, a new play starts from the beginning, so 100 ms later the position is 0.100.
    EXPECT_EQ(send("stop", {"C", "m"}), state("m", 4));
    EXPECT_TRUE(logged("Stopped playing audio sample '" + a + "'"));
    send("play", {"C", "m"});
    advance(100);
    EXPECT_EQ(send("getCurrentPosition", {"C", "m"}), status("m", 3, "0.100") + "\n" + position(0.1));
}

TEST_F(SoundTest, CommandsForUnknownIdsAnswerNothingButThePosition)
{
    // The fourth argument fills the position slot for seekTo; every listed action on an unknown id
    // answers nothing.
    for (const char* action : {"pause", "stop", "seekTo", "stopAudioRecord", "release"})
        EXPECT_EQ(send(action, {"C", "unknown", nullptr, 100}), "") << action;
    EXPECT_EQ(send("getCurrentPosition", {"C", "unknown"}), status("unknown", 3, "-1.000") + "\n" + position(-1));
    // Without a media id there is no one to report to.
    EXPECT_EQ(send("play", {"C"}), "");
    // A media id that is not a string is treated like a missing id.
    EXPECT_EQ(send("prepare", {"C", 5, a}), "");
}

TEST_F(SoundTest, MediaIdsAreWrittenAsJavaScriptStringContents)
{
    std::string id = "a\"b</script>\u2028";
    EXPECT_EQ(send("play", {"C", id, a}), played("a\\\"b\\u003C/script>\\u2028", "2.346"));
}

TEST_F(SoundTest, TwoMediaIdsForOneFilePlayOnTheirOwn)
{
    // "one" starts at 0 ms and ends at 2346 ms, within the first 2400 ms. "two" starts at 1000 ms
    // and ends at 3346 ms, within the next 1000 ms.
    send("play", {"C", "one", a});
    advance(1000);
    send("play", {"C", "two", a});
    EXPECT_EQ(advance(1400), state("one", 4));
    EXPECT_EQ(advance(1000), state("two", 4));
    EXPECT_EQ(device.simAudio.playerCount(), 2u);
}

TEST_F(SoundTest, ThePlatformEndingASoundReportsStoppedOrError3)
{
    send("play", {"C", "m", a});
    // finish(m, false) stands for the platform ending playback unsuccessfully, which gives error
    // 3. It returns 1 while m plays and 0 once the sound has ended.
    EXPECT_EQ(device.simAudio.finish("m", false), 1);
    EXPECT_EQ(view->evaluations.back(), error("m", 3));
    send("play", {"C", "m"});
    EXPECT_EQ(device.simAudio.finish("m", true), 1);
    EXPECT_EQ(view->evaluations.back(), state("m", 4));
    EXPECT_EQ(device.simAudio.finish("m", true), 0);
}

TEST_F(SoundTest, AnAudioSessionThatCannotStartFailsPlayingAndRecording)
{
    // Activating the audio session fails with the message busy for both playing and recording.
    device.simAudio.simSession.activationFailure = "busy";
    writeFile(docs / "r.wav", "");
    EXPECT_EQ(send("play", {"C", "m", a}), error("m", 4));
    EXPECT_TRUE(logged("Unable to play audio: busy"));
    EXPECT_EQ(send("startAudioRecord", {"C", "r", (docs / "r.wav").string()}),
              error("r", 1, "Unable to record audio: busy"));
}

TEST_F(SoundTest, RecordingWritesTheFileAndReportsItsEnd)
{
    std::string target = (docs / "rec.wav").string();
    writeFile(target, "");
    // Starting a recording answers state 2 and switches the audio session to the Record category.
    EXPECT_EQ(send("startAudioRecord", {"C", "r", "documents://rec.wav"}), state("r", 2));
    EXPECT_EQ(device.simAudio.simSession.category, platform::AudioSession::Category::Record);
    EXPECT_TRUE(logged("Started recording audio sample 'documents://rec.wav'"));
    advance(1000);
    // stopAudioRecord answers nothing; the end is reported as a later event.
    EXPECT_EQ(send("stopAudioRecord", {"C", "r"}), "");
    EXPECT_TRUE(logged("Stopped recording audio sample 'documents://rec.wav'"));
    // advance(0) runs pending events without moving time, which delivers state 4.
    EXPECT_EQ(advance(0), state("r", 4));
    EXPECT_TRUE(logged("Finished recording audio sample 'documents://rec.wav'"));
    // The same media object then plays what it recorded.
    EXPECT_EQ(send("play", {"C", "r"}), played("r", "1.000"));
}

TEST_F(SoundTest, RecordingOnlyIntoWritableFilesOfKnownFormats)
{
    makeSound(www / "web.wav", 10);
    writeFile(docs / "x.xyz", "");
    struct Case {
        std::string resource;
        std::string expected;
    };
    // The www file cannot be recorded into, a path outside the app folders is unusable, and an
    // unknown extension makes the recorder fail to start.
    const Case cases[] = {
        {"web.wav", error("r", 1, "Cannot use audio file from resource 'web.wav'")},
        {(outside / "o.wav").string(),
         error("r", 1, "Cannot use audio file from resource '" + (outside / "o.wav").string() + "'")},
        {(docs / "x.xyz").string(),
         error("r", 1, "Failed to initialize AVAudioRecorder: the simulated device records .wav files only\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send("startAudioRecord", {"C", "r", c.resource}), c.expected) << c.resource;
        send("release", {"C", "r"});
    }
    // 64 bytes is a 44-byte header plus 10 two-byte samples, so the www file stays unchanged.
    EXPECT_EQ(fs::file_size(www / "web.wav"), 64u);
}

TEST_F(SoundTest, ReleaseForgetsTheIdAndStillReportsARecordingsEnd)
{
    writeFile(docs / "rec.wav", "");
    send("startAudioRecord", {"C", "r", "documents://rec.wav"});
    advance(500);
    // Release answers nothing while recording, yet the recording's end is still reported on the
    // next events.
    EXPECT_EQ(send("release", {"C", "r"}), "");
    EXPECT_TRUE(logged("Media with id r released"));
    EXPECT_EQ(advance(0), state("r", 4));
    EXPECT_EQ(sound->cachedCount(), 0u);
    // 500 ms of recording give 4000 two-byte samples after the 44-byte header.
    EXPECT_EQ(fs::file_size(docs / "rec.wav"), 44u + 2 * 4000);
}

TEST_F(SoundTest, AMemoryWarningDropsEveryMediaObject)
{
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(send("prepare", {"C", "m" + std::to_string(i), a}), state("m" + std::to_string(i), 1) + "\n" + kOk);
    send("play", {"C", "m7"});
    EXPECT_EQ(sound->cachedCount(), 100u);
    sound->onMemoryWarning();
    EXPECT_EQ(sound->cachedCount(), 0u);
    EXPECT_EQ(device.simAudio.playerCount(), 0u);
    // m7 would have ended at 2346 ms, but after the warning no end is reported.
    EXPECT_EQ(advance(5000), "");
}

}  // namespace
}  // namespace zarvel::testing
