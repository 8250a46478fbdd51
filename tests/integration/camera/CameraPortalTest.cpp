/*
 * Integration tests of ZVCamera's getPicture on a portal desktop: camera access through the camera
 * portal, a live capture window, and library picks through the file chooser portal. Each test
 * starts a request, drives the capture window by finding its buttons by label and clicking them,
 * and awaits the single callback script the request evaluates. Pictures are judged by colour: the
 * camera's test picture shows kBars, which are looked for on an X screenshot of the preview and on
 * the saved photo. SetUp gives every test fresh folders and a forgotten camera permission, and
 * TearDown waits for the capture window to close.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "integration/camera/PointerClick.h"
#include "integration/camera/PortalDesktop.h"
#include "integration/device/DeviceTestSupport.h"
#include "plugins/file/FileText.h"
#include "plugins/media/ZVCamera.h"

namespace zarvel {
namespace {

using namespace std::chrono_literals;
using test_support::PortalDesktop;

// The channels are ints so that differences can go negative without wrapping.
struct Rgb {
    int r, g, b;
};

// The colour bars of the camera's test picture, left to right, over its top two thirds.
constexpr std::array<Rgb, 7> kBars{{
    {255, 255, 255},
    {255, 255, 0},
    {0, 255, 255},
    {0, 255, 0},
    {255, 0, 255},
    {255, 0, 0},
    {0, 0, 255},
}};

// Compares each channel on its own: (220,30,30) is near red with the default 40 (differences 35,
// 30, 30), but not with 12.
bool near(Rgb a, Rgb b, int tolerance = 40)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Reads the first three bytes of the pixel at y*rowstride + x*channels; the rowstride can exceed
// width*channels, so rows are not assumed to be packed.
Rgb pixelOf(GdkPixbuf* pixbuf, int x, int y)
{
    const guchar* p =
        gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return {p[0], p[1], p[2]};
}

// The visible toplevel window of that title, if one shows.
GtkWindow* shownWindow(const char* title)
{
    // Each item from the model comes with a new reference, which is dropped at once; the returned
    // window stays owned by GTK, and the loop stops at the first match.
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; !found && i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && g_strcmp0(gtk_window_get_title(window), title) == 0)
            found = window;
        g_object_unref(window);
    }
    return found;
}

// A depth-first search for an exact label, underscore included, as in "_Take Photo".
GtkWidget* buttonLabelled(GtkWidget* widget, const char* label)
{
    if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = buttonLabelled(child, label))
            return found;
    }
    return nullptr;
}

// What the X server shows now, as the user sees it.
GdkPixbuf* screenshot()
{
    GError* error = nullptr;
    // Grabs one frame of the whole X screen (use-damage=false, num-buffers=1), converted to packed
    // RGB for the appsink named "shot".
    GstElement* pipeline = gst_parse_launch(
        "ximagesrc use-damage=false num-buffers=1 ! videoconvert ! video/x-raw,format=RGB ! appsink name=shot", &error);
    if (!pipeline) {
        ADD_FAILURE() << "no screenshot pipeline: " << (error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "shot");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Waits up to 5 seconds; without a sample, shot stays null and the expectation below fails.
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
    GdkPixbuf* shot = nullptr;
    if (sample) {
        GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int width = 0, height = 0;
        gst_structure_get_int(caps, "width", &width);
        gst_structure_get_int(caps, "height", &height);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // GStreamer pads each RGB row to a multiple of 4 bytes (a width of 1366 gives 4098,
            // rounded to 4100); the view only borrows the mapped memory, so it is copied before
            // unmapping.
            GdkPixbuf* view = gdk_pixbuf_new_from_data(map.data, GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                                                       GST_ROUND_UP_4(width * 3), nullptr, nullptr);
            shot = gdk_pixbuf_copy(view);
            g_object_unref(view);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    EXPECT_TRUE(shot) << "the screen could not be read";
    return shot;
}

// How many of the camera's colour bars show somewhere on the picture, each over at least
// `area` pixels.
int barsShown(GdkPixbuf* picture, int area)
{
    // Uses the tighter tolerance of 12 and returns how many bars reach area pixels; a bar matched
    // on 3999 pixels is not counted when area is 4000.
    std::array<int, kBars.size()> counts{};
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
            Rgb pixel = pixelOf(picture, x, y);
            for (size_t bar = 0; bar < kBars.size(); ++bar)
                counts[bar] += near(pixel, kBars[bar], 12);
        }
    }
    return static_cast<int>(std::count_if(counts.begin(), counts.end(), [area](int n) { return n >= area; }));
}

class CameraPortalTest : public test_support::LinuxPluginTest {
protected:
    void SetUp() override
    {
        // A missing desktop fails the test instead of skipping it.
        if (PortalDesktop::problem())
            GTEST_FAIL() << "no desktop to test in: " << *PortalDesktop::problem();
        platform::AppFolders folders;
        folders.temporary = data.path() / "tmp";
        folders.data = data.path() / "data";
        folders.documents = data.path() / "Documents";
        folders.create();
        device().setFolders(folders);
        PortalDesktop::forgetCameraPermission();
        PortalDesktop::takeFileChooserOptions();
        // Made only after the folders and the permission are reset; the wait below needs the
        // picker to report a camera within 5 seconds.
        camera = make<ZVCamera>();
        // The picker learns of the portal's camera in the background, as the app starts.
        ASSERT_TRUE(test_support::runUntil(
            [&] { return device().imagePicker().isSourceTypeAvailable(platform::PickerSourceType::Camera); }, 5s))
            << "the portal has a camera: the picker must say so";
    }

    void TearDown() override
    {
        // The camera is released first; the wait for the window to close is bounded at 2 seconds
        // and its result is not checked.
        camera.reset();
        // Nothing of one test is left on the screen for the next.
        test_support::runUntil([] { return !shownWindow("Camera"); }, 2s);
    }

    void getPicture(const char* options)
    {
        // Clearing the evaluations means the single answer awaitAnswer expects belongs to this
        // request, whose callback id "Camera1" matches the prefix tested there.
        view->evaluations.clear();
        perform(*camera, "getPicture:withDict:", R"(["Camera1"])", options);
    }

    // The one answer the request got: whether it is a success, and its message.
    std::pair<bool, std::string> awaitAnswer()
    {
        // A success is a script that begins with the success callback for Camera1; the message is
        // the result's string "message" when it has one, otherwise the raw script, so unexpected
        // answers show in full.
        if (!waitForEvaluations(1, 15s))
            return {false, "(no answer)"};
        EXPECT_EQ(evaluations().size(), 1u);
        const auto& script = evaluations().front();
        bool success = script.rfind("Zarvel.callbackSuccess('Camera1',", 0) == 0;
        Value result = callbackResult(script);
        std::string message = result.is_object() && result.contains("message") && result.at("message").is_string()
                                  ? result.at("message").get<std::string>()
                                  : script;
        return {success, message};
    }

    // The capture window's button, once it shows on the screen and can be pressed; none if
    // the request was answered first or the time is up.
    GtkWidget* awaitButton(const char* label)
    {
        // The wait ends either when the button is usable (mapped, sensitive, nonzero width) or as
        // soon as any answer appears; gtest evaluates front() only when the expectation fails,
        // that is, when there is an answer.
        GtkWidget* button = nullptr;
        test_support::runUntil(
            [&] {
                GtkWindow* window = shownWindow("Camera");
                button = window ? buttonLabelled(GTK_WIDGET(window), label) : nullptr;
                return (button && gtk_widget_get_mapped(button) && gtk_widget_get_sensitive(button) &&
                        gtk_widget_get_width(button) > 0) ||
                       !evaluations().empty();
            },
            15s);
        EXPECT_TRUE(evaluations().empty()) << evaluations().front();
        return evaluations().empty() ? button : nullptr;
    }

    std::shared_ptr<ZVCamera> camera;
};

TEST_F(CameraPortalTest, TheShutterTakesARealPictureFromThePortalsCamera)
{
    // The access request is answered with 0, after which the stored permission is expected to be
    // "yes".
    PortalDesktop::answerAccessWith(0);
    getPicture(R"({"destinationType":1,"encodingType":0})");

    // The shutter can be pressed once the first frame is in the preview.
    GtkWidget* shutter = awaitButton("_Take Photo");
    ASSERT_TRUE(shutter) << "no live preview came up";
    EXPECT_EQ(PortalDesktop::storedCameraPermission(), "yes") << "the user allowed the camera";

    // The preview on the screen shows the camera's picture.
    test_support::runFor(300ms);
    // Taken after 300 ms so that the preview has drawn frames; each of the seven bars must cover
    // at least 4000 pixels of the screen.
    GdkPixbuf* shot = screenshot();
    ASSERT_TRUE(shot);
    gdk_pixbuf_save(shot, "camera-preview.png", "png", nullptr, nullptr);
    EXPECT_EQ(barsShown(shot, 4000), int(kBars.size())) << "see camera-preview.png";
    g_object_unref(shot);

    test_support::click(shutter);
    auto [success, message] = awaitAnswer();
    ASSERT_TRUE(success) << message;
    // With encodingType 0, the answer is a file URL to photo_001.jpg in the temporary folder, at
    // the camera's full size.
    auto url = file::pathOfFileUrl(message);
    ASSERT_TRUE(url) << message;
    std::filesystem::path path = *url;
    EXPECT_EQ(path.filename(), "photo_001.jpg");
    EXPECT_EQ(path.parent_path(), device().folders().temporary);
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    ASSERT_TRUE(format) << "not a picture: " << path;
    EXPECT_STREQ(gdk_pixbuf_format_get_name(format), "jpeg");
    EXPECT_EQ(width, PortalDesktop::kCameraWidth);
    EXPECT_EQ(height, PortalDesktop::kCameraHeight);
    GdkPixbuf* photo = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_TRUE(photo);
    // Samples the centre of each bar at a quarter of the height, inside the top two thirds: for a
    // width of 700, each bar is 100 wide and bar 2 is sampled at x 250.
    int barWidth = PortalDesktop::kCameraWidth / int(kBars.size());
    for (size_t bar = 0; bar < kBars.size(); ++bar) {
        Rgb pixel = pixelOf(photo, int(bar) * barWidth + barWidth / 2, PortalDesktop::kCameraHeight / 4);
        EXPECT_TRUE(near(pixel, kBars[bar])) << "bar " << bar << ": " << pixel.r << "," << pixel.g << "," << pixel.b;
    }
    g_object_unref(photo);
    EXPECT_FALSE(shownWindow("Camera")) << "the capture window is gone once the picture is taken";
}

TEST_F(CameraPortalTest, WithEditingTheUserKeepsTheCentredSquareOfTheCamerasPicture)
{
    PortalDesktop::answerAccessWith(0);
    getPicture(R"({"allowEdit":true,"destinationType":1,"encodingType":1})");
    GtkWidget* shutter = awaitButton("_Take Photo");
    ASSERT_TRUE(shutter);
    test_support::click(shutter);
    GtkWidget* use = awaitButton("_Use Photo");
    ASSERT_TRUE(use) << "no crop step after the shutter";
    EXPECT_TRUE(evaluations().empty()) << "the crop step waits for the user";
    test_support::click(use);

    auto [success, message] = awaitAnswer();
    ASSERT_TRUE(success) << message;
    auto url = file::pathOfFileUrl(message);
    ASSERT_TRUE(url) << message;
    GdkPixbuf* photo = gdk_pixbuf_new_from_file(url->c_str(), nullptr);
    ASSERT_TRUE(photo) << *url;
    // The crop keeps a square whose side is the camera's height; it is sampled near its left edge,
    // at its middle and near its right edge, at a quarter of its height.
    int side = PortalDesktop::kCameraHeight;
    EXPECT_EQ(gdk_pixbuf_get_width(photo), side);
    EXPECT_EQ(gdk_pixbuf_get_height(photo), side);
    // The square starts 80 points into the picture: white at its left edge, green in its
    // middle, blue at its right edge.
    struct Sample {
        int x;
        size_t bar;
    };
    for (Sample sample : {Sample{2, 0}, Sample{side / 2, 3}, Sample{side - 3, 6}}) {
        Rgb pixel = pixelOf(photo, sample.x, side / 4);
        EXPECT_TRUE(near(pixel, kBars[sample.bar]))
            << "x " << sample.x << ": " << pixel.r << "," << pixel.g << "," << pixel.b;
    }
    g_object_unref(photo);
}

TEST_F(CameraPortalTest, ACameraTheUserRefusesAnswersNoCameraAvailable)
{
    // With the answer 2, both requests, the second one relying on the remembered refusal, fail
    // with "no camera available", show no window, and leave "no" stored.
    PortalDesktop::answerAccessWith(2);
    for (const char* request : {"the user refuses", "the portal remembers the refusal"}) {
        getPicture(R"({"destinationType":0})");
        auto [success, message] = awaitAnswer();
        EXPECT_FALSE(success) << request;
        EXPECT_EQ(message, "no camera available") << request;
        EXPECT_FALSE(shownWindow("Camera")) << request;
    }
    EXPECT_EQ(PortalDesktop::storedCameraPermission(), "no");
}

TEST_F(CameraPortalTest, TheLibraryIsPickedFromTheFileChooserPortal)
{
    // A 300×200 picture, red on its left half and blue on its right.
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 300, 200);
    // The subpixbuf shares pixels with picture, so filling it paints the right 150 columns blue,
    // leaving the left half red.
    gdk_pixbuf_fill(picture, 0xff0000ff);
    GdkPixbuf* right = gdk_pixbuf_new_subpixbuf(picture, 150, 0, 150, 200);
    gdk_pixbuf_fill(right, 0x0000ffff);
    g_object_unref(right);
    std::filesystem::path file = PortalDesktop::folder() / "holiday.png";
    ASSERT_TRUE(gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(picture);
    // The chooser is set to answer with this file's URI.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    PortalDesktop::chooseFiles({uri});
    g_free(uri);

    // Scaling 300×200 to 60×40 is exactly 5:1, so the colour edge falls at x 30; x 5 and x 54 lie
    // well away from the blur around it, which is why a tolerance of 8 suffices.
    getPicture(R"({"sourceType":0,"destinationType":1,"encodingType":1,"targetWidth":60,"targetHeight":40})");
    auto [success, message] = awaitAnswer();
    ASSERT_TRUE(success) << message;
    auto url = file::pathOfFileUrl(message);
    ASSERT_TRUE(url) << message;
    std::filesystem::path path = *url;
    EXPECT_EQ(path.filename(), "photo_001.png");
    GdkPixbuf* answer = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(gdk_pixbuf_get_width(answer), 60);
    EXPECT_EQ(gdk_pixbuf_get_height(answer), 40);
    EXPECT_TRUE(near(pixelOf(answer, 5, 20), {255, 0, 0}, 8));
    EXPECT_TRUE(near(pixelOf(answer, 54, 20), {0, 0, 255}, 8));
    g_object_unref(answer);

    // One chooser request was recorded; its options offer images and not videos.
    auto shown = PortalDesktop::takeFileChooserOptions();
    ASSERT_EQ(shown.size(), 1u) << "the file chooser portal was asked once";
    EXPECT_NE(shown[0].find("'image/*'"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("'video/*'"), std::string::npos) << shown[0];
}

TEST_F(CameraPortalTest, AMovieFromTheLibraryIsAnsweredWithItsUrl)
{
    // The name contains a space, so the expected answer is the escaped URI exactly as
    // g_filename_to_uri writes it; the content is never decoded.
    std::filesystem::path movie = PortalDesktop::folder() / "my clip.webm";
    testing::writeFile(movie, "not decoded");
    gchar* uri = g_filename_to_uri(movie.c_str(), nullptr, nullptr);
    std::string movieUrl = uri;
    g_free(uri);
    PortalDesktop::chooseFiles({movieUrl});
    getPicture(R"({"sourceType":0,"mediaType":1,"destinationType":0})");
    auto [success, message] = awaitAnswer();
    EXPECT_TRUE(success);
    EXPECT_EQ(message, movieUrl);
}

TEST_F(CameraPortalTest, AFileChooserTheUserCancelsAnswersNoImageSelected)
{
    // An empty choice acts as a cancel; with mediaType 1, the chooser is offered videos only.
    PortalDesktop::chooseFiles({});
    getPicture(R"({"sourceType":2,"mediaType":1})");
    auto [success, message] = awaitAnswer();
    EXPECT_FALSE(success);
    EXPECT_EQ(message, "no image selected");
    auto shown = PortalDesktop::takeFileChooserOptions();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("'video/*'"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("'image/*'"), std::string::npos) << shown[0];
}

}  // namespace
}  // namespace zarvel
