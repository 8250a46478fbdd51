#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cli/WindowPicture.h"
#include "integration/capture/CaptureDevice.h"
#include "integration/media/MediaTestSupport.h"
#include "platform/SoundProbe.h"
#include "plugins/media/AudioRecorderViewController.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using platform::linux_backend::GtkRecorderScreens;
using test_support::runFor;
using test_support::runUntil;

// Pixels of a picture file that are plainly red (the recording band, the button's faces).
int redPixelsInColumn(const std::string& png, int x)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    int red = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        int stride = cairo_image_surface_get_stride(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
            auto pixel = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            red += r > 110 && g < 60 && b < 60;
        }
    }
    cairo_surface_destroy(surface);
    return red;
}

// The recorder screen in a real GTK window on the virtual display, recording GStreamer's test tone
// through wavenc, pressed as a person would; a picture of the window at each state.
class RecorderScreenOnDisplayTest : public ::testing::Test {
protected:
    platform::RecorderScreenView& view()
    {
        auto screen = app.capture->recorderScreen();
        EXPECT_TRUE(screen && screen->view());
        return *screen->view();
    }

    std::string picture(const char* state)
    {
        std::string path = std::string(ZARVEL_CAPTURE_PICTURES) + "/recorder-" + state + ".png";
        // Drawn as shown: let the window lay out and paint first.
        runFor(300ms);
        auto problem = cli::saveWindowPicture(GtkRecorderScreens::windowOf(view()), path);
        EXPECT_FALSE(problem) << state << ": " << problem.value_or("");
        return path;
    }

    static void click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }

    test_support::CaptureOnDevice app{"audiotestsrc is-live=true wave=sine", true};
};

TEST_F(RecorderScreenOnDisplayTest, EveryStateOnScreenAndATimedRecordingInTheFile)
{
    app.send("captureAudio", R"(["Audio1"])", R"({"duration":2})");
    ASSERT_TRUE(app.capture->inUse());
    GtkWindow* window = GtkRecorderScreens::windowOf(view());
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));

    // Idle: the record button and Done can be pressed; the time reads 0:00.
    auto idle = picture("idle");
    GtkWidget* record = GtkRecorderScreens::recordButtonOf(view());
    GtkWidget* done = GtkRecorderScreens::doneButtonOf(view());
    EXPECT_TRUE(gtk_widget_get_sensitive(record));
    EXPECT_TRUE(gtk_widget_get_sensitive(done));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(GtkRecorderScreens::timeLabelOf(view()))), "0:00");
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(GtkRecorderScreens::statusOf(view()))),
              GTK_ACCESSIBLE_ROLE_STATUS);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(GtkRecorderScreens::timeLabelOf(view()))),
              GTK_ACCESSIBLE_ROLE_TIMER);

    // Recording: the band shows, Done cannot be pressed (nor the window closed).
    click(record);
    auto recording = picture("recording");
    EXPECT_FALSE(gtk_widget_get_sensitive(done));
    gtk_window_close(window);
    runFor(100ms);
    EXPECT_TRUE(app.capture->inUse()) << "closing the window mid-recording does nothing";
    EXPECT_GT(redPixelsInColumn(recording, 4), 10) << "the recording band at the left edge";
    EXPECT_EQ(redPixelsInColumn(idle, 4), 0);

    // The limit stops the recording by itself; the screen stays and announces it.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_sensitive(done); }, 6s));
    ASSERT_TRUE(runUntil([&] {
        return std::string(gtk_label_get_text(GTK_LABEL(GtkRecorderScreens::statusOf(view())))) ==
               "timed recording complete";
    }));
    auto result = picture("idle-with-result");
    EXPECT_EQ(redPixelsInColumn(result, 4), 0);
    EXPECT_TRUE(app.evaluations().empty()) << "only Done answers";

    // Closed: the window goes, the page hears the recording.
    click(done);
    EXPECT_FALSE(app.capture->inUse());
    ASSERT_EQ(app.evaluations().size(), 1u);
    auto files = test_support::CaptureOnDevice::messageOf(app.evaluations()[0]);
    ASSERT_EQ(files.size(), 1u) << app.evaluations()[0];
    EXPECT_EQ(files[0].at("type"), "audio/wav");
    auto facts = platform::probeSoundFile(files[0].at("fullPath").get<std::string>());
    EXPECT_TRUE(facts.playable) << facts.failure;
    EXPECT_NEAR(facts.duration, 2.0, 0.4);
}

TEST_F(RecorderScreenOnDisplayTest, ClosingTheWindowUnrecordedIsDoneWithoutMedia)
{
    app.send("captureAudio", R"(["Audio1"])");
    GtkWindow* window = GtkRecorderScreens::windowOf(view());
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    gtk_window_close(window);
    ASSERT_EQ(app.evaluations().size(), 1u);
    EXPECT_EQ(app.evaluations()[0],
              "Zarvel.callbackError('Audio1',{\"status\":1,\"message\":{\"code\":3},\"keepCallback\":false});");
    EXPECT_EQ(app.capture->recorderScreen(), nullptr);
}

}  // namespace
}  // namespace zarvel
