/*
 * Picture geometry and upload for the camera plugin. It works out the turn that makes a picture
 * upright and the rectangle that fills a target and crops the overflow, then draws a picture onto
 * a fresh canvas from the platform's image service to turn, scale or crop it. Each drawing helper
 * opens its own canvas, draws once and reads the canvas back, and gives none when the canvas
 * cannot be made. The upload encodes the picture as PNG, wraps it with imageUploadBody and hands
 * the request to the URL loader, whose delegate only signals that the request has ended.
 */
#include "plugins/media/ImageProcessing.h"

namespace zarvel::media {

using platform::ImageOrientation;
using platform::Picture;
using platform::RectF;
using platform::SizeF;

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kHalfTurn = 3.1415927f;

void append(platform::Bytes& body, std::string_view text)
{
    body.insert(body.end(), text.begin(), text.end());
}

// Ends one request without looking at its answer.
class IgnoredResponse : public platform::UrlConnectionDelegate {
public:
    explicit IgnoredResponse(std::function<void()> finished) : finished_(std::move(finished)) {}
    void didFinishLoading() override { end(); }
    void didFailWithError(const platform::UrlError&) override { end(); }

private:
    // end() runs `finished` at most once: std::exchange empties it before the call, so a failure
    // after a finish, or the reverse, does nothing more.
    void end()
    {
        if (finished_)
            std::exchange(finished_, nullptr)();
    }
    std::function<void()> finished_;
};

}  // namespace

UprightTurn uprightTurnForOrientation(ImageOrientation orientation)
{
    switch (orientation) {
    case ImageOrientation::Right: return {kQuarterTurn, true};
    case ImageOrientation::Left: return {-kQuarterTurn, true};
    case ImageOrientation::Down: return {kHalfTurn, false};
    // Up and every other tag, the mirrored ones included, get no turn.
    default: return {0.0f, false};
    }
}

RectF scaleAndCropRect(SizeF picture, SizeF target)
{
    const float width = picture.width;
    const float height = picture.height;
    // Equal sizes draw the picture as it is, without the factor arithmetic.
    if (width == target.width && height == target.height)
        return {0.0f, 0.0f, target.width, target.height};
    const float widthFactor = target.width / width;
    const float heightFactor = target.height / height;
    // The larger factor makes the picture cover the target on both sides, and the overflowing side
    // is centred with a negative offset. Example: 400x200 into 100x100 gives factors 0.25 and 0.5,
    // scale 0.5, a 200x100 rectangle and x = (100 − 200) × 0.5 = −50.
    const float scaleFactor = widthFactor > heightFactor ? widthFactor : heightFactor;
    const float scaledWidth = width * scaleFactor;
    const float scaledHeight = height * scaleFactor;
    RectF rect{0.0f, 0.0f, scaledWidth, scaledHeight};
    // With equal factors neither branch runs, and the rectangle stays at the origin because its
    // shape already matches the target.
    if (widthFactor > heightFactor)
        rect.y = (target.height - scaledHeight) * 0.5f;
    else if (widthFactor < heightFactor)
        rect.x = (target.width - scaledWidth) * 0.5f;
    return rect;
}

std::optional<Picture> imageCorrectedForCaptureOrientation(platform::Images& images, const Picture& picture)
{
    const UprightTurn turn = uprightTurnForOrientation(picture.orientation);
    const SizeF shown = picture.size();
    auto canvas = images.beginImageContext(shown);
    if (!canvas)
        return std::nullopt;
    // The origin moves to the canvas centre so the turn pivots about it; the vertical flip comes
    // after the turn, so it acts in the turned frame.
    canvas->translate(shown.width / 2.0f, shown.height / 2.0f);
    canvas->rotate(turn.angle);
    canvas->scale(1.0f, -1.0f);
    // A quarter turn swaps the sides. For a picture shown as 300x400 with a right tag, the stored
    // bitmap is 400x300, so it is drawn as w = 400, h = 300, centred on the origin.
    const float w = turn.sidesSwap ? shown.height : shown.width;
    const float h = turn.sidesSwap ? shown.width : shown.height;
    canvas->drawBitmap(*picture.bitmap, {-w / 2.0f, -h / 2.0f, w, h});
    return canvas->image();
}

std::optional<Picture> imageByScalingAndCroppingForSize(platform::Images& images, platform::Log& log,
                                                        const Picture& picture, SizeF targetSize)
{
    const RectF rect = scaleAndCropRect(picture.size(), targetSize);
    std::optional<Picture> scaled;
    // A canvas that cannot be made also leaves `scaled` empty, so that case ends in the log line
    // too.
    if (auto canvas = images.beginImageContext(targetSize)) {
        canvas->drawPicture(picture, rect);
        scaled = canvas->image();
    }
    if (!scaled)
        log.write("could not scale image");
    return scaled;
}

std::optional<Picture> imageCroppedToRect(platform::Images& images, const Picture& picture, RectF crop)
{
    auto canvas = images.beginImageContext({crop.width, crop.height});
    if (!canvas)
        return std::nullopt;
    const SizeF shown = picture.size();
    // The picture is shifted by the crop's origin so that part lands at the canvas corner. Crop
    // {50, 20, 100, 100} draws it at (−50, −20) on a 100x100 canvas, and the rest falls outside.
    canvas->drawPicture(picture, {-crop.x, -crop.y, shown.width, shown.height});
    return canvas->image();
}

platform::Bytes imageUploadBody(const std::string& filename, const platform::ImageBytes& png)
{
    const std::string boundary = kImageUploadBoundary;
    platform::Bytes body;
    // The extra 160 bytes cover the fixed header and delimiter text, so the appends below need not
    // grow the buffer.
    body.reserve(png.size() + 160 + filename.size());
    append(body, "\r\n--" + boundary + "\r\n");
    append(body, "Content-Disposition: form-data; name=\"upload\"; filename=\"" + filename + "\"\r\n");
    append(body, "Content-Type: image/png\r\n\r\n");
    body.insert(body.end(), png.begin(), png.end());
    append(body, "\r\n--" + boundary + "--\r\n");
    return body;
}

void postImage(platform::Images& images, platform::UrlLoader& loader, const Picture& picture,
               const std::string& filename, const std::string& url, std::function<void()> finished)
{
    auto png = images.pngRepresentation(picture);
    platform::UrlRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.emplace_back("Content-type", std::string("multipart/form-data; boundary=") + kImageUploadBoundary);
    // A picture that cannot be encoded is still sent, with an empty file part.
    request.body = imageUploadBody(filename, png ? *png : platform::ImageBytes{});
    // The loader gets the delegate, which keeps `finished` until the request ends either way.
    loader.start(std::move(request), std::make_shared<IgnoredResponse>(std::move(finished)));
}

}  // namespace zarvel::media
