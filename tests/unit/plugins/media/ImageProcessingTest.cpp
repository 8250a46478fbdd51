/*
 * Checks the media image helpers against real Cairo bitmaps: the crop rectangle math, the turn
 * each orientation tag picks, the redrawing of tagged pictures upright, scaling with cropping, the
 * multipart upload body, and posting through a filtered simulated loader. Pictures come from the
 * shared sample painters, mostly four coloured quarters. Results are read back pixel by pixel, and
 * scaled colours are snapped to the nearest of the four. gtest builds a new fixture for every
 * test, so each test starts with its own image service and recording log.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimUrlLoader.h"
#include "plugins/media/ImageProcessing.h"
#include "unit/plugins/media/PictureSamples.h"

namespace zarvel::testing {
namespace {

using platform::ImageOrientation;
using platform::RectF;
using platform::SizeF;

// Shared fixture. `images` does the drawing and PNG encoding for the helpers, and `log` collects
// what the scaling helper reports.
class ImageProcessingTest : public ::testing::Test {
protected:
    // The colours at the centres of the picture's four quarters: top left, top right,
    // bottom left, bottom right.
    static std::vector<Rgb> quarters(const platform::Picture& picture)
    {
        // Samples are taken at the quarter points, away from the borders between colours, so
        // smoothing along those borders cannot change the answer.
        int w = picture.bitmap->width();
        int h = picture.bitmap->height();
        return {nearestOfFour(pixelAt(picture, w / 4, h / 4)), nearestOfFour(pixelAt(picture, 3 * w / 4, h / 4)),
                nearestOfFour(pixelAt(picture, w / 4, 3 * h / 4)),
                nearestOfFour(pixelAt(picture, 3 * w / 4, 3 * h / 4))};
    }

    platform::linux_backend::CairoImages images;
    platform::sim::RecordingLog log;
};

// The rectangle is the picture scaled by the larger of the two side ratios, then centred on the
// target. For 2448 × 3264 into 100 × 100 the ratio is 100/2448, which gives a height of 133.33 and
// y = -(133.33 - 100) / 2 = -16.67. For 400 × 200 the ratio is 0.5 against 0.25, so the picture
// becomes 200 × 100 and x = -50.
TEST_F(ImageProcessingTest, TheRectangleFillsTheTargetAndCutsTheLongerSideEquallyOnBothEnds)
{
    struct Case {
        const char* name;
        SizeF picture;
        SizeF target;
        RectF expected;
    };
    const std::vector<Case> cases = {
        {"already the target size", {100, 100}, {100, 100}, {0, 0, 100, 100}},
        {"tall camera picture to a square", {2448, 3264}, {100, 100}, {0, -16.666672f, 100, 133.33334f}},
        {"wide picture to a square", {400, 200}, {100, 100}, {-50, 0, 200, 100}},
        {"same shape, smaller", {200, 100}, {100, 50}, {0, 0, 100, 50}},
        {"same shape, larger", {10, 20}, {30, 60}, {0, 0, 30, 60}},
        {"one side equal", {100, 300}, {100, 100}, {0, -100, 100, 300}},
    };
    for (const auto& c : cases) {
        RectF rect = media::scaleAndCropRect(c.picture, c.target);
        EXPECT_FLOAT_EQ(rect.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(rect.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(rect.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(rect.height, c.expected.height) << c.name;
    }
}

// Pins the turn for every tag. Left and Right are quarter turns in opposite directions that swap
// the sides, Down is a half turn, and every mirrored tag gets no turn and no swap.
TEST_F(ImageProcessingTest, TheUprightTurnComesFromTheTag)
{
    struct Case {
        ImageOrientation tag;
        float angle;
        bool swap;
    };
    const std::vector<Case> cases = {
        {ImageOrientation::Up, 0, false},          {ImageOrientation::Down, 3.1415927f, false},
        {ImageOrientation::Left, -1.5707964f, true}, {ImageOrientation::Right, 1.5707964f, true},
        {ImageOrientation::UpMirrored, 0, false},  {ImageOrientation::DownMirrored, 0, false},
        {ImageOrientation::LeftMirrored, 0, false}, {ImageOrientation::RightMirrored, 0, false},
    };
    for (const auto& c : cases) {
        auto turn = media::uprightTurnForOrientation(c.tag);
        // Exact equality is intended here: the table holds the same float values the function
        // returns.
        EXPECT_EQ(turn.angle, c.angle) << int(c.tag);
        EXPECT_EQ(turn.sidesSwap, c.swap) << int(c.tag);
    }
}

// The Right row shows a clockwise turn, because the stored bottom-left blue ends up top left. The
// Left row is the opposite turn, because the stored top-right green comes first.
TEST_F(ImageProcessingTest, EveryTagTurnsTheMarkedQuartersAsTheRulesSay)
{
    // Stored 40 × 20: red top left, green top right, blue bottom left, white bottom right.
    struct Case {
        ImageOrientation tag;
        int width, height;
        std::vector<Rgb> quarters;  // top left, top right, bottom left, bottom right
    };
    const std::vector<Case> cases = {
        {ImageOrientation::Up, 40, 20, {kRed, kGreen, kBlue, kWhite}},
        {ImageOrientation::Down, 40, 20, {kWhite, kBlue, kGreen, kRed}},
        {ImageOrientation::Left, 20, 40, {kGreen, kWhite, kRed, kBlue}},
        {ImageOrientation::Right, 20, 40, {kBlue, kRed, kWhite, kGreen}},
        // The mirrored tags are drawn unturned and unmirrored over the whole canvas.
        {ImageOrientation::UpMirrored, 40, 20, {kRed, kGreen, kBlue, kWhite}},
        {ImageOrientation::DownMirrored, 40, 20, {kRed, kGreen, kBlue, kWhite}},
        {ImageOrientation::LeftMirrored, 20, 40, {kRed, kGreen, kBlue, kWhite}},
        {ImageOrientation::RightMirrored, 20, 40, {kRed, kGreen, kBlue, kWhite}},
    };
    for (const auto& c : cases) {
        auto upright = media::imageCorrectedForCaptureOrientation(images, quarteredPicture(40, 20, c.tag));
        ASSERT_TRUE(upright) << int(c.tag);
        // Whatever the input tag, the result is tagged Up, so it is never turned a second time
        // later.
        EXPECT_EQ(upright->orientation, ImageOrientation::Up);
        EXPECT_EQ(upright->bitmap->width(), c.width) << int(c.tag);
        EXPECT_EQ(upright->bitmap->height(), c.height) << int(c.tag);
        EXPECT_EQ(quarters(*upright), c.quarters) << int(c.tag);
    }
}

TEST_F(ImageProcessingTest, AnUprightPictureComesBackPixelForPixel)
{
    // A pattern that differs in every pixel, so any resampling, shift or channel swap in the Up
    // path fails the exact comparison.
    auto picture = paintedPicture(7, 5, [](int x, int y) {
        return Rgb{std::uint8_t(x * 30), std::uint8_t(y * 50), std::uint8_t((x * y * 13) % 256)};
    });
    auto upright = media::imageCorrectedForCaptureOrientation(images, picture);
    ASSERT_TRUE(upright);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(pixelAt(*upright, x, y), pixelAt(picture, x, y)) << x << "," << y;
    }
}

TEST_F(ImageProcessingTest, ACameraPictureTaggedRightComesBackTallAndTurnedClockwise)
{
    // A camera-sized case. The stored 3264 × 2448 must come back as 2448 × 3264.
    auto upright = media::imageCorrectedForCaptureOrientation(images, quarteredPicture(3264, 2448, ImageOrientation::Right));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->bitmap->width(), 2448);
    EXPECT_EQ(upright->bitmap->height(), 3264);
    EXPECT_EQ(quarters(*upright), (std::vector<Rgb>{kBlue, kRed, kWhite, kGreen}));
    // The stored bottom-left pixel is now the top-left one, exactly.
    EXPECT_EQ(pixelAt(*upright, 0, 0), kBlue);
    // The turn has to be exact even at the far corner: column 2447 of the top row is the stored
    // top-left red.
    EXPECT_EQ(pixelAt(*upright, 2447, 0), kRed);
}

// The scale is 100/2448, so 408 source rows map to the 16.67 output rows cut at each end. The
// 441-row band keeps 33 rows, about 1.3 output rows, which is enough to colour row 0. The 359-row
// band is cut off entirely.
TEST_F(ImageProcessingTest, ATallCameraPictureToASquareLosesAnEighthAtTopAndBottom)
{
    // 3264 × 1/8 = 408 rows go at each end: a red band of 441 rows at the top still shows,
    // one of 359 at the bottom does not.
    auto picture = paintedPicture(2448, 3264, [](int, int y) { return y < 441 || y >= 3264 - 359 ? kRed : kGreen; });
    auto scaled = media::imageByScalingAndCroppingForSize(images, log, picture, {100, 100});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->bitmap->width(), 100);
    EXPECT_EQ(scaled->bitmap->height(), 100);
    EXPECT_EQ(nearestOfFour(pixelAt(*scaled, 50, 0)), kRed);
    EXPECT_EQ(nearestOfFour(pixelAt(*scaled, 50, 50)), kGreen);
    EXPECT_EQ(nearestOfFour(pixelAt(*scaled, 50, 99)), kGreen);
    // A successful scale writes nothing to the log.
    EXPECT_TRUE(log.lines.empty());
}

// The scale is 0.5, so the 50 output columns cut at each side are 100 source columns. Of the
// 110-column left band, 10 columns, or 5 output columns, stay red.
TEST_F(ImageProcessingTest, AWidePictureToASquareLosesAQuarterAtEachSide)
{
    // 100 columns go at each side: a red band of 110 at the left shows, one of 90 at the
    // right does not.
    auto picture = paintedPicture(400, 200, [](int x, int) { return x < 110 || x >= 310 ? kRed : kGreen; });
    auto scaled = media::imageByScalingAndCroppingForSize(images, log, picture, {100, 100});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->bitmap->width(), 100);
    EXPECT_EQ(nearestOfFour(pixelAt(*scaled, 0, 50)), kRed);
    EXPECT_EQ(nearestOfFour(pixelAt(*scaled, 50, 50)), kGreen);
    EXPECT_EQ(nearestOfFour(pixelAt(*scaled, 99, 50)), kGreen);
}

// The tag is applied before cropping. The target 10 × 20 has the same shape as the shown 20 × 40,
// so nothing is cut and the quarters match the Right row above.
TEST_F(ImageProcessingTest, ScalingDrawsThePictureAsShownWithItsTagApplied)
{
    // Tagged right, the stored 40 × 20 shows 20 × 40; scaled to 10 × 20 it keeps that look.
    auto scaled = media::imageByScalingAndCroppingForSize(images, log, quarteredPicture(40, 20, ImageOrientation::Right),
                                                          {10, 20});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(quarters(*scaled), (std::vector<Rgb>{kBlue, kRed, kWhite, kGreen}));
}

// Zero, negative, oversized and NaN targets must each give no picture and write exactly one log
// line.
TEST_F(ImageProcessingTest, ATargetNoCanvasCanHoldIsLoggedAndGivesNone)
{
    for (SizeF target : {SizeF{0, 100}, SizeF{-5, 5}, SizeF{100000, 100000}, SizeF{NAN, 10}}) {
        // The log is cleared for each target, so the line must come from this target alone.
        log.lines.clear();
        EXPECT_FALSE(media::imageByScalingAndCroppingForSize(images, log, quarteredPicture(4, 4), target));
        EXPECT_EQ(log.lines, std::vector<std::string>{"could not scale image"});
    }
}

// The body opens with CRLF, then the boundary with two extra leading dashes, the part headers, a
// blank line, the raw PNG bytes, and finally the boundary with a trailing "--".
TEST_F(ImageProcessingTest, TheUploadBodyIsTheBoundaryTheHeadersThePngAndTheClosingDelimiter)
{
    platform::ImageBytes png = {0x89, 'P', 'N', 'G'};
    // The expected text shows the file name inside the quoted filename exactly as given, inner
    // quotes included.
    auto body = media::imageUploadBody("a \"b\".png", png);
    std::string expected = "\r\n------BOUNDARY_IS_I\r\n"
                           "Content-Disposition: form-data; name=\"upload\"; filename=\"a \"b\".png\"\r\n"
                           "Content-Type: image/png\r\n\r\n"
                           "\x89PNG"
                           "\r\n------BOUNDARY_IS_I--\r\n";
    EXPECT_EQ(std::string(body.begin(), body.end()), expected);
}

// Refuses one host, as the whitelist guard does.
class RefuseHost : public platform::RequestFilter {
public:
    // Refuses by host alone. The request itself is ignored.
    bool shouldRefuse(const platform::ParsedUrl& url, const platform::UrlRequest&) override
    {
        return url.host == "refused.example";
    }
    // The canned answer echoes the URL with status 401, so the caller still gets a reply.
    platform::CannedResponse responseForRefusedRequest(const platform::ParsedUrl& url) override
    {
        return {{url.text, 401, {}}, {}};
    }
};

// Both uploads must call their completion handler, but only the allowed host may receive a
// request.
TEST_F(ImageProcessingTest, PostImageSendsOneMultipartPostThroughTheGuardedLoader)
{
    platform::RequestFilterList filters;
    filters.add(std::make_shared<RefuseHost>());
    platform::sim::SimUrlLoader loader(filters);
    // Both URLs are served, so the only thing that can keep the second request from arriving is
    // the filter.
    loader.serve("http://upload.example/photos", {});
    loader.serve("http://refused.example/photos", {});
    auto picture = quarteredPicture(8, 8);
    int finished = 0;
    media::postImage(images, loader, picture, "me.png", "http://upload.example/photos", [&] { ++finished; });
    media::postImage(images, loader, picture, "me.png", "http://refused.example/photos", [&] { ++finished; });
    // Both posts stay pending until this call, so the counts are checked only after delivery.
    loader.deliverPending();

    EXPECT_EQ(finished, 2);
    auto received = loader.receivedRequests();
    ASSERT_EQ(received.size(), 1u) << "the refused host never sees the upload";
    EXPECT_EQ(received[0].method, "POST");
    // The header's boundary parameter has two fewer dashes than the delimiter lines in the body,
    // as multipart framing requires.
    EXPECT_EQ(platform::headerValue(received[0].headers, "Content-type"),
              "multipart/form-data; boundary=----BOUNDARY_IS_I");
    auto png = images.pngRepresentation(picture);
    ASSERT_TRUE(png);
    // The body must be built from the same PNG encoding of the picture that the image service
    // produces.
    EXPECT_EQ(std::get<platform::Bytes>(received[0].body), media::imageUploadBody("me.png", *png));
}

}  // namespace
}  // namespace zarvel::testing
