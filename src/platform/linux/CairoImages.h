#pragma once

#include <cairo.h>

#include "platform/Images.h"

namespace zarvel::platform::linux_backend {

// A stored bitmap as a Cairo image surface (ARGB32, premultiplied, or RGB24 without alpha).
class CairoBitmap : public Bitmap {
public:
    // Takes over the reference.
    explicit CairoBitmap(cairo_surface_t* surface) : surface_(surface) {}
    ~CairoBitmap() override { cairo_surface_destroy(surface_); }
    CairoBitmap(const CairoBitmap&) = delete;
    CairoBitmap& operator=(const CairoBitmap&) = delete;

    int width() const override { return cairo_image_surface_get_width(surface_); }
    int height() const override { return cairo_image_surface_get_height(surface_); }
    cairo_surface_t* surface() const { return surface_; }

    // A bitmap of tightly or loosely packed 8-bit RGB (or RGBA, not premultiplied) rows.
    static std::shared_ptr<CairoBitmap> fromRgb(const std::uint8_t* pixels, int width, int height, int rowstride,
                                                bool hasAlpha);

private:
    cairo_surface_t* surface_;
};

// Pictures decoded and encoded by GdkPixbuf (its loaders read the EXIF orientation), drawn
// by Cairo. Needs no display.
class CairoImages : public Images {
public:
    // The largest canvas made, in pixels: beyond it a canvas answers none rather than take
    // gigabytes.
    static constexpr double kLargestCanvasPixels = 268435456.0;  // 2^28, 1 GiB of ARGB

    std::unique_ptr<Canvas> beginImageContext(SizeF size) override;
    std::optional<Picture> pictureWithContentsOfFile(const std::filesystem::path& file, float scale,
                                                     std::string& error) override;
    std::optional<SizeF> storedSizeOfFile(const std::filesystem::path& file) override;
    std::optional<ImageBytes> pngRepresentation(const Picture& picture) override;
    std::optional<ImageBytes> jpegRepresentation(const Picture& picture, float quality) override;
};

}  // namespace zarvel::platform::linux_backend
