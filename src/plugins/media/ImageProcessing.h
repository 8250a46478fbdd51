#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Images.h"
#include "platform/Log.h"
#include "platform/UrlLoading.h"

namespace zarvel::media {

// The turn that makes a picture upright, from its orientation tag: quarter turns for right
// and left, a half turn for down, none for up and the mirrored tags.
struct UprightTurn {
    float angle;  // radians; positive turns clockwise on the canvas
    bool sidesSwap;
};
UprightTurn uprightTurnForOrientation(platform::ImageOrientation orientation);

// Where a picture of size `picture` is drawn so that it fills `target` keeping its shape,
// the overflow of the longer side cut equally on both ends. All in 32-bit floats.
platform::RectF scaleAndCropRect(platform::SizeF picture, platform::SizeF target);

// The upright copy: the stored bitmap turned by its tag onto a canvas of the shown size;
// none when no canvas could be made or read back.
std::optional<platform::Picture> imageCorrectedForCaptureOrientation(platform::Images& images,
                                                                     const platform::Picture& picture);

// The picture scaled to fill the target and cropped to exactly its size; none (and the log
// line "could not scale image") when the canvas could not be read back.
std::optional<platform::Picture> imageByScalingAndCroppingForSize(platform::Images& images, platform::Log& log,
                                                                  const platform::Picture& picture,
                                                                  platform::SizeF targetSize);

// The part `crop` (in the picture's shown points) as a picture of its own.
std::optional<platform::Picture> imageCroppedToRect(platform::Images& images, const platform::Picture& picture,
                                                    platform::RectF crop);

// The upload of one picture as a multipart form: the boundary, the form-data headers with the
// file name between the quotes as it is, the PNG bytes and the closing delimiter.
inline constexpr const char* kImageUploadBoundary = "----BOUNDARY_IS_I";
platform::Bytes imageUploadBody(const std::string& filename, const platform::ImageBytes& png);

// Sends the picture to the URL as a multipart POST through the process's URL loading, so
// that the request filters judge it and every redirect hop. The response is not looked at;
// `finished`, when given, runs on the main loop once the request has ended either way.
void postImage(platform::Images& images, platform::UrlLoader& loader, const platform::Picture& picture,
               const std::string& filename, const std::string& url, std::function<void()> finished = {});

}  // namespace zarvel::media
