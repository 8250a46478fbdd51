// The camera's picture work on a 12-megapixel picture (4000 × 3000), beside GdkPixbuf's own
// scale and rotate of the same picture in the same run, and getPicture end to end.
#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>

#include "TempBundle.h"
#include "platform/linux/CairoImages.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimWebView.h"
#include "plugins/media/ImageProcessing.h"
#include "plugins/media/ZVCamera.h"

namespace {

using namespace zarvel;
using platform::linux_backend::CairoBitmap;
using platform::linux_backend::CairoImages;

// 4000 × 3000 is 12,000,000 pixels, or 36,000,000 bytes at 3 bytes each.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A camera-like picture: smooth gradients with some detail, so that scaling does real work.
GdkPixbuf* cameraPixbuf()
{
    // RGB without alpha at 8 bits gives 3 bytes a pixel. The rowstride may be wider than width ×
    // 3, so rows are addressed by stride.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            // Red ramps across the columns (x = 3999 gives 3999 × 255 / 4000 = 254), green ramps
            // down the rows, and the low byte of x ^ y adds fine detail.
            p[0] = guchar(x * 255 / kWidth);
            p[1] = guchar(y * 255 / kHeight);
            p[2] = guchar((x ^ y) & 0xff);
        }
    }
    return pixbuf;
}

GdkPixbuf* sharedPixbuf()
{
    // Built once on first use and kept for the whole run, so making the picture falls outside
    // every timed loop.
    static GdkPixbuf* pixbuf = cameraPixbuf();
    return pixbuf;
}

platform::Picture sharedPicture(platform::ImageOrientation orientation)
{
    // Built once from the pixbuf's pixels and row stride; each call pairs this same bitmap with
    // the requested orientation tag.
    static auto bitmap = CairoBitmap::fromRgb(gdk_pixbuf_read_pixels(sharedPixbuf()), kWidth, kHeight,
                                              gdk_pixbuf_get_rowstride(sharedPixbuf()), false);
    return {bitmap, orientation};
}

void PixbufRotateSimple(benchmark::State& state)
{
    for (auto _ : state) {
        // Each call returns a new pixbuf, which is unreferenced every iteration so memory stays
        // flat.
        GdkPixbuf* turned = gdk_pixbuf_rotate_simple(sharedPixbuf(), GDK_PIXBUF_ROTATE_CLOCKWISE);
        benchmark::DoNotOptimize(turned);
        g_object_unref(turned);
    }
}
BENCHMARK(PixbufRotateSimple)->Unit(benchmark::kMillisecond);

void UprightCopyTaggedRight(benchmark::State& state)
{
    CairoImages images;
    // A picture tagged Right has to be turned to come out upright, the counterpart of the
    // clockwise rotation above.
    auto picture = sharedPicture(platform::ImageOrientation::Right);
    for (auto _ : state)
        benchmark::DoNotOptimize(media::imageCorrectedForCaptureOrientation(images, picture));
}
BENCHMARK(UprightCopyTaggedRight)->Unit(benchmark::kMillisecond);

void PixbufScaleSimpleTo1024x768(benchmark::State& state)
{
    for (auto _ : state) {
        // 1024 × 768 is 4:3, like the source: both sides scale by 0.256 (4000 × 0.256 = 1024, 3000
        // × 0.256 = 768).
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(sharedPixbuf(), 1024, 768, GDK_INTERP_BILINEAR);
        benchmark::DoNotOptimize(scaled);
        g_object_unref(scaled);
    }
}
BENCHMARK(PixbufScaleSimpleTo1024x768)->Unit(benchmark::kMillisecond);

void ScaleAndCropTo1024x768(benchmark::State& state)
{
    CairoImages images;
    platform::sim::RecordingLog log;
    auto picture = sharedPicture(platform::ImageOrientation::Up);
    for (auto _ : state)
        benchmark::DoNotOptimize(media::imageByScalingAndCroppingForSize(images, log, picture, {1024, 768}));
}
BENCHMARK(ScaleAndCropTo1024x768)->Unit(benchmark::kMillisecond);

// The page's getPicture as data, 12-megapixel JPEG picked, scaled to 1024 × 768: from the pick
// to the answer script (decode, scale, JPEG encode, Base64, script).
void GetPictureDataScaledTo1024x768(benchmark::State& state)
{
    testing::TempFolder temp;
    auto file = temp.path() / "camera.jpg";
    // The JPEG is written once at quality 90, outside the timed loop.
    gdk_pixbuf_save(sharedPixbuf(), file.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
    platform::sim::SimDevice device;
    platform::AppFolders folders;
    folders.temporary = temp.path() / "tmp";
    folders.data = temp.path() / "data";
    folders.documents = temp.path() / "docs";
    // The folders exist on disk before the device is given them.
    folders.create();
    device.setFolders(folders);
    auto view = std::make_shared<platform::sim::SimWebView>();
    ZVCamera camera(PluginContext{view, &device, std::nullopt});
    for (auto _ : state) {
        // Parsing the options and starting getPicture are excluded, so timing covers only the pick
        // through to the answer script.
        state.PauseTiming();
        Value arguments = Value::parse(R"(["Camera1"])");
        Value options = Value::parse(R"({"destinationType":0,"targetWidth":1024,"targetHeight":768})");
        camera.performAction("getPicture:withDict:", arguments, options);
        // Cleared so the check below sees only this pick's answer.
        view->evaluations.clear();
        state.ResumeTiming();
        device.simImagePicker.pick(file);
        // rfind from position 0 matches only at the start, so this is a prefix test for a success
        // callback.
        if (view->evaluations.size() != 1 || view->evaluations[0].rfind("Zarvel.callbackSuccess", 0) != 0)
            state.SkipWithError("getPicture was not answered with a picture");
    }
}
BENCHMARK(GetPictureDataScaledTo1024x768)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
