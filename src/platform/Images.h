#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarvel::platform {

struct SizeF {
    float width = 0;
    float height = 0;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Orientation tags in the platform's numbering: how the stored bitmap must be turned to
// be seen upright.
enum class ImageOrientation : int {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// The tag of an EXIF orientation value (1 to 8); up for anything else.
inline ImageOrientation orientationOfExifTag(int exifTag)
{
    switch (exifTag) {
    case 2: return ImageOrientation::UpMirrored;
    case 3: return ImageOrientation::Down;
    case 4: return ImageOrientation::DownMirrored;
    case 5: return ImageOrientation::LeftMirrored;
    case 6: return ImageOrientation::Right;
    case 7: return ImageOrientation::RightMirrored;
    case 8: return ImageOrientation::Left;
    default: return ImageOrientation::Up;
    }
}

// Whether the tag shows the stored bitmap with width and height exchanged.
inline bool orientationSwapsSides(ImageOrientation orientation)
{
    int tag = static_cast<int>(orientation);
    return tag == 2 || tag == 3 || tag == 6 || tag == 7;
}

// A stored bitmap, in whatever form the drawing backend keeps pixels.
class Bitmap {
public:
    virtual ~Bitmap() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// A picture: a stored bitmap and the tag that says how it is shown.
struct Picture {
    std::shared_ptr<const Bitmap> bitmap;
    ImageOrientation orientation = ImageOrientation::Up;

    // The size as shown, one point per stored pixel.
    SizeF size() const
    {
        auto w = static_cast<float>(bitmap->width());
        auto h = static_cast<float>(bitmap->height());
        return orientationSwapsSides(orientation) ? SizeF{h, w} : SizeF{w, h};
    }
};

// A canvas of one pixel per point, origin at the top left, y growing downwards.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void translate(float x, float y) = 0;
    // A positive angle turns clockwise on the canvas.
    virtual void rotate(float radians) = 0;
    virtual void scale(float x, float y) = 0;
    // Draws the stored bitmap, without its tag, into the rectangle of the current
    // coordinate space, its first row towards positive y.
    virtual void drawBitmap(const Bitmap& bitmap, RectF rect) = 0;
    // Draws the picture as it is shown (its tag applied), stretched to the rectangle.
    virtual void drawPicture(const Picture& picture, RectF rect) = 0;
    // The canvas as a new upright picture; none when it cannot be read back. Reading back
    // ends the drawing: the canvas draws nothing more, and a second read answers none.
    virtual std::optional<Picture> image() = 0;
};

using ImageBytes = std::vector<std::uint8_t>;

// Decoding, drawing and encoding pictures.
class Images {
public:
    virtual ~Images() = default;

    // A canvas of that size (fractions rounded up to whole pixels); none when no canvas of
    // that size can be made.
    virtual std::unique_ptr<Canvas> beginImageContext(SizeF size) = 0;

    // The picture in the file with the tag its EXIF orientation gives; none (with the
    // reason in `error`) when the file is not a picture that can be decoded. A scale below 1
    // lets the decoder keep only that share of each side (never less than one pixel), so that
    // a huge picture wanted small is never held at full size.
    virtual std::optional<Picture> pictureWithContentsOfFile(const std::filesystem::path& file, float scale,
                                                             std::string& error) = 0;

    // The stored size of the picture in the file, read from its header; none when unknown.
    virtual std::optional<SizeF> storedSizeOfFile(const std::filesystem::path& file) = 0;

    // The encoded bytes, pixels as stored (the tag is not applied); none when encoding fails.
    virtual std::optional<ImageBytes> pngRepresentation(const Picture& picture) = 0;
    // Quality from 0.0 to 1.0.
    virtual std::optional<ImageBytes> jpegRepresentation(const Picture& picture, float quality) = 0;
};

}  // namespace zarvel::platform
