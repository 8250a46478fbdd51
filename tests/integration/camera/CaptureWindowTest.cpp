/*
 * Drives a CaptureWindow end to end on a real GTK main loop, with a GStreamer test pattern as the
 * camera, and checks each way a capture can end: a still, a cropped still, a recorded movie, a
 * cancel and a camera failure. The fixture's open() wires every window callback, and the camera's
 * own failure report, into one Outcome. A test pumps the loop with runUntil until a frame shows or
 * the outcome has ended, then presses buttons and inspects what arrived. Two more tests check
 * GtkImagePicker's camera availability answer and its album writes, with no window.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>

#include "platform/GstMediaFormat.h"
#include "platform/linux/CairoImages.h"
#include "platform/linux/CaptureWindow.h"
#include "platform/linux/GtkImagePicker.h"
#include "platform/sim/RecordingLog.h"
#include "support/TempBundle.h"

namespace zarvel::platform::linux_backend {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until the condition holds or the time is up; answers the condition.
template <typename Condition>
bool runUntil(Condition condition, std::chrono::milliseconds limit = 10s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
    // Checked once more after the loop, so a condition that became true on the last iteration, or
    // right at the deadline, still counts.
    return condition();
}

// A live 320×240 source whose every pixel is pure red, so a captured still can be checked by its
// size and by one pixel value.
constexpr const char* kRedCamera =
    "videotestsrc is-live=true pattern=red ! video/x-raw,width=320,height=240,framerate=30/1";

struct Outcome {
    std::optional<Picture> still;
    std::optional<RectF> crop;
    bool cancelled = false;
    std::optional<std::string> failure;
    std::optional<std::filesystem::path> movie;
    // Any single report counts as the end; tests use this both as a wait condition and to assert
    // that nothing has ended yet.
    bool ended() const { return still || cancelled || failure || movie; }
};

class CaptureWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<CaptureWindow> open(const std::string& source, bool allowsEditing,
                                        const std::filesystem::path& moviePath = {})
    {
        // Camera failures land in the same Outcome as window failures, so a dead pipeline ends the
        // wait instead of running out its time.
        auto camera = std::make_unique<CameraSource>(CameraOrigin{-1, "/dev/none"},
                                                     [this](const std::string& why) { outcome.failure = why; });
        camera->setSource(source);
        CaptureWindow::Callbacks callbacks;
        callbacks.captured = [this](Picture still, std::optional<RectF> crop) {
            outcome.still = std::move(still);
            outcome.crop = crop;
        };
        callbacks.cancelled = [this] { outcome.cancelled = true; };
        callbacks.failed = [this](const std::string& why) { outcome.failure = why; };
        callbacks.recorded = [this](std::filesystem::path movie) { outcome.movie = std::move(movie); };
        auto window =
            std::make_unique<CaptureWindow>(std::move(camera), allowsEditing, std::move(callbacks), moviePath);
        window->show();
        return window;
    }

    using Rgb24 = std::uint32_t;
    static Rgb24 pixel(const Picture& picture, int x, int y)
    {
        // Precondition: the picture's bitmap is a CairoBitmap; the static_cast does not check it.
        auto* surface = static_cast<const CairoBitmap&>(*picture.bitmap).surface();
        // Rows are stride bytes apart, which can be more than width × 4, so the row start comes
        // from the stride and not from the width.
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        // Each pixel is one native-endian 32-bit word; masking with 0xffffff drops the top byte
        // and leaves 0xRRGGBB, so pure red reads 0xff0000.
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
    }

    // A capture window that records a movie into a folder of its own, with the first frame shown.
    std::unique_ptr<CaptureWindow> openMovie()
    {
        // A fixed file name inside the fixture's own folder, which the movie tests compare with
        // the path the window reports.
        auto window = open(kRedCamera, false, movieFolder.path() / "video_001.mov");
        EXPECT_TRUE(runUntil([&] { return window->hasFrame() || outcome.ended(); }));
        return window;
    }

    Outcome outcome;
    zarvel::testing::TempFolder movieFolder;
};

TEST_F(CaptureWindowTest, TheShutterTakesTheLiveFrameShownInThePreview)
{
    auto window = open(kRedCamera, false);
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->window())));
    ASSERT_TRUE(runUntil([&] { return window->hasFrame() || outcome.ended(); })) << "no frame reached the preview";
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    window->pressShutter();
    ASSERT_TRUE(outcome.still);
    EXPECT_EQ(outcome.still->bitmap->width(), 320);
    EXPECT_EQ(outcome.still->bitmap->height(), 240);
    EXPECT_EQ(outcome.still->orientation, ImageOrientation::Up);
    // The centre of the 320×240 frame, (160, 120), is read away from any edge.
    EXPECT_EQ(pixel(*outcome.still, 160, 120), 0xff0000u);
    EXPECT_FALSE(outcome.crop);
    EXPECT_EQ(window->window(), nullptr) << "the window is gone once the picture is taken";
}

TEST_F(CaptureWindowTest, WithEditingTheUserKeepsACentredSquare)
{
    auto window = open(kRedCamera, true);
    ASSERT_TRUE(runUntil([&] { return window->hasFrame() || outcome.ended(); }));
    window->pressShutter();
    EXPECT_TRUE(window->isCropping());
    EXPECT_FALSE(outcome.ended()) << "the crop step waits for the user";
    window->pressUsePhoto();
    ASSERT_TRUE(outcome.still);
    ASSERT_TRUE(outcome.crop);
    // A centred square of the 320×240 frame: its side is min(320, 240) = 240, x = (320 − 240) / 2
    // = 40 and y = 0. Comparing vectors prints all four values on a mismatch.
    EXPECT_EQ((std::vector<float>{outcome.crop->x, outcome.crop->y, outcome.crop->width, outcome.crop->height}),
              (std::vector<float>{40, 0, 240, 240}));
}

TEST_F(CaptureWindowTest, TheShutterRecordsAMovieUntilStopped)
{
    if (!CameraSource::movieEncoder())
        GTEST_SKIP() << "no video encoder is installed";
    auto path = movieFolder.path() / "video_001.mov";
    auto window = openMovie();
    window->pressShutter();
    EXPECT_TRUE(window->isRecording());
    // The preview goes on while recording.
    runUntil([&] { return outcome.ended(); }, 1500ms);
    ASSERT_FALSE(outcome.ended()) << outcome.failure.value_or("");
    window->pressShutter();
    ASSERT_TRUE(runUntil([&] { return outcome.ended(); }, 10s));
    ASSERT_TRUE(outcome.movie) << outcome.failure.value_or("");
    EXPECT_EQ(*outcome.movie, path);
    MediaFacts facts;
    // The returned ticket stays in scope until the checks below are done.
    auto ticket = GstMediaFormat(true).discover(path.string(), [&facts](const MediaFacts& read) { facts = read; });
    ASSERT_TRUE(facts.readable) << facts.failure;
    // The recording ran for about the 1.5 s wait above; 0.6 s of slack allows for timing between
    // the two presses and the recorded frames.
    EXPECT_NEAR(facts.duration, 1.5, 0.6);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
}

TEST_F(CaptureWindowTest, CancellingAMovieMidRecordingLeavesNoFile)
{
    if (!CameraSource::movieEncoder())
        GTEST_SKIP() << "no video encoder is installed";
    auto path = movieFolder.path() / "video_001.mov";
    auto window = openMovie();
    window->pressShutter();
    // The condition is always false: this only pumps the main loop for 500 ms, so recording is
    // under way before the cancel.
    runUntil([] { return false; }, 500ms);
    window->pressCancel();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CaptureWindowTest, ClosingTheWindowCancels)
{
    auto window = open(kRedCamera, false);
    gtk_window_close(window->window());
    EXPECT_TRUE(runUntil([&] { return outcome.ended(); }, 2s));
    EXPECT_TRUE(outcome.cancelled);
}

TEST_F(CaptureWindowTest, ACameraThatFailsIsReportedNotWaitedFor)
{
    // A capture device path that does not exist; the 5 s bound checks that the failure is reported
    // rather than waited out.
    auto window = open("v4l2src device=/dev/zarvel-no-such-camera", false);
    EXPECT_TRUE(runUntil([&] { return outcome.ended(); }, 5s));
    EXPECT_TRUE(outcome.failure);
}

TEST(GtkImagePickerTest, AMachineWithoutACameraSaysSoAtOnce)
{
    // The result depends on the machine, so the test runs only where no video capture node is
    // found.
    if (!videoCaptureNodes().empty())
        GTEST_SKIP() << "this machine has a camera";
    sim::RecordingLog log;
    GtkImagePicker picker(log);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(picker.isSourceTypeAvailable(PickerSourceType::Camera));
    // The 500 ms bound checks that the answer needs no camera probe that waits.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_TRUE(picker.isSourceTypeAvailable(PickerSourceType::PhotoLibrary));
    EXPECT_EQ(picker.availableMediaTypesForSourceType(PickerSourceType::SavedPhotosAlbum),
              (std::vector<std::string>{kUTTypeImage, kUTTypeMovie}));
}

TEST(GtkImagePickerTest, TheAlbumKeepsEveryPictureUnderANewName)
{
    // mkdtemp replaces the XXXXXX in place; the Pictures subfolder inside it is not created here.
    char pattern[] = "/tmp/zarvel-album-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::filesystem::path folder = std::filesystem::path(pattern) / "Pictures";
    sim::RecordingLog log;
    GtkImagePicker picker(log, folder);
    auto first = picker.writeToSavedPhotosAlbum({1, 2, 3}, "jpg");
    auto second = picker.writeToSavedPhotosAlbum({4, 5}, "jpg");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), folder);
    // 3 bytes: the {1, 2, 3} passed in are written unchanged.
    EXPECT_EQ(std::filesystem::file_size(*first), 3u);
    // Masking with perms::all keeps only the rwx bits, so set-id and sticky bits do not affect the
    // comparison with 0644.
    EXPECT_EQ(std::filesystem::status(*first).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

}  // namespace
}  // namespace zarvel::platform::linux_backend
