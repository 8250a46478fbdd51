/*
 * Decodes, draws and encodes pictures on the Linux backend, with cairo image surfaces as the pixel
 * store and gdk-pixbuf for file formats. Files are fed to a pixbuf loader, which can shrink them
 * while decoding, and the pixbuf is copied into a premultiplied ARGB32 or RGB24 surface held by a
 * CairoBitmap. Encoding goes the other way: surface pixels are un-premultiplied into a pixbuf,
 * which is saved as PNG or JPEG. CairoCanvas draws bitmaps and pictures through cairo transforms,
 * box-shrinking large reductions before filtering, and image() hands its surface over, so it must
 * be the canvas's last call.
 */
#include "platform/linux/CairoImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <fstream>
#include <vector>

#include "platform/linux/GRef.h"

namespace zarvel::platform::linux_backend {

namespace {

bool nearly(double value, double target)
{
    // The tolerance lets a matrix built from float transforms, such as a translate by 3.00001,
    // still count as whole-pixel.
    return std::fabs(value - target) < 1e-4;
}

// Whole-pixel placements (quarter turns, mirrors, whole-pixel moves) need no resampling:
// nearest is exact there, and much faster than a filter.
bool isPixelExact(const cairo_matrix_t& m)
{
    // First case: ±1 on the diagonal (identity, half turn, mirrors); second: ±1 off it (quarter
    // turns and transposes). Any other scale, say xx = 2, is not exact.
    bool quarterTurn = (nearly(std::fabs(m.xx), 1) && nearly(m.yx, 0) && nearly(m.xy, 0) && nearly(std::fabs(m.yy), 1)) ||
                       (nearly(m.xx, 0) && nearly(std::fabs(m.yx), 1) && nearly(std::fabs(m.xy), 1) && nearly(m.yy, 0));
    // The offset must also be whole within the tolerance: x0 = 3.5 sends the draw through the
    // filter.
    return quarterTurn && nearly(m.x0, std::round(m.x0)) && nearly(m.y0, std::round(m.y0));
}

// Paints the surface over the unit of its own pixels in the current space.
void paintSurface(cairo_t* cr, cairo_surface_t* surface)
{
    // Read before the source is set, so the filter is chosen for the space the surface is painted
    // in.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, isPixelExact(m) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Edges keep their own colour when scaled instead of fading into the transparent outside.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // The fill covers exactly the surface's own pixels in user space; the current matrix maps them
    // to the target.
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    cairo_fill(cr);
}

// Maps stored pixels to shown ones for each tag (X = xx·x + xy·y + x0, Y = yx·x + yy·y + y0).
cairo_matrix_t displayMatrix(ImageOrientation orientation, double sw, double sh)
{
    // Example for Left with a 4 × 3 stored bitmap: stored (x, y) goes to (y, 4 − x), so the
    // picture fills a 3 × 4 box, and stored (0, 0) lands at (0, 4).
    cairo_matrix_t m;
    switch (orientation) {
    case ImageOrientation::Down: cairo_matrix_init(&m, -1, 0, 0, -1, sw, sh); break;
    case ImageOrientation::Left: cairo_matrix_init(&m, 0, -1, 1, 0, 0, sw); break;
    case ImageOrientation::Right: cairo_matrix_init(&m, 0, 1, -1, 0, sh, 0); break;
    case ImageOrientation::UpMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, sw, 0); break;
    case ImageOrientation::DownMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, sh); break;
    case ImageOrientation::LeftMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
    case ImageOrientation::RightMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, sh, sw); break;
    // Up, and any value not listed, leaves stored pixels where they are.
    default: cairo_matrix_init_identity(&m); break;
    }
    return m;
}

// The bitmap shrunk by a whole factor, each pixel the mean of its k × k block (the blocks of
// the last row and column may be smaller). Large reductions are done so before the filter,
// which then only has a little left to do: far cheaper than filtering over the whole picture.
cairo_surface_t* boxShrunk(cairo_surface_t* source, int k)
{
    int w = cairo_image_surface_get_width(source);
    int h = cairo_image_surface_get_height(source);
    // Rounded up so a partial block still gets a pixel: w = 10, k = 4 gives rw = 3, the last block
    // two pixels wide.
    int rw = (w + k - 1) / k;
    int rh = (h + k - 1) / k;
    // A failed surface is returned as is; the caller checks its status and destroys it.
    cairo_surface_t* target = cairo_image_surface_create(cairo_image_surface_get_format(source), rw, rh);
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
        return target;
    // Pending drawing on the source must reach its data before it is read directly.
    cairo_surface_flush(source);
    const unsigned char* in = cairo_image_surface_get_data(source);
    int inStride = cairo_image_surface_get_stride(source);
    unsigned char* out = cairo_image_surface_get_data(target);
    int outStride = cairo_image_surface_get_stride(target);
    // Four running channel sums per output column, reset for each output row of blocks.
    std::vector<std::uint32_t> sums(std::size_t(rw) * 4);
    for (int ry = 0; ry < rh; ++ry) {
        std::fill(sums.begin(), sums.end(), 0u);
        // The last block row may be shorter: h = 10, k = 4 gives rows = 2 for ry = 2.
        int rows = std::min(k, h - ry * k);
        for (int y = ry * k; y < ry * k + rows; ++y) {
            // Each pixel is one native 32-bit word with alpha in the top byte; averaging
            // premultiplied channels keeps colours right at transparent edges.
            auto* row = reinterpret_cast<const std::uint32_t*>(in + std::size_t(y) * inStride);
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = row[x];
                std::uint32_t* sum = &sums[std::size_t(x / k) * 4];
                sum[0] += p >> 24;
                sum[1] += (p >> 16) & 0xff;
                sum[2] += (p >> 8) & 0xff;
                sum[3] += p & 0xff;
            }
        }
        auto* outRow = reinterpret_cast<std::uint32_t*>(out + std::size_t(ry) * outStride);
        for (int rx = 0; rx < rw; ++rx) {
            // Divides by the block's real area: with w = 10, k = 4, column rx = 2 covers min(4, 2)
            // = 2 pixels, times rows.
            std::uint32_t count = std::uint32_t(rows * std::min(k, w - rx * k));
            const std::uint32_t* sum = &sums[std::size_t(rx) * 4];
            // Rounds to nearest: a total of 10 over 4 pixels gives (10 + 2) / 4 = 3.
            auto mean = [count](std::uint32_t total) { return (total + count / 2) / count; };
            outRow[rx] = (mean(sum[0]) << 24) | (mean(sum[1]) << 16) | (mean(sum[2]) << 8) | mean(sum[3]);
        }
    }
    // The data was written directly, so cairo is told to drop anything it cached.
    cairo_surface_mark_dirty(target);
    return target;
}

// Owns one surface reference and the context drawing on it; after image() both are null, and every
// call, the destructor included, then does nothing.
class CairoCanvas : public Canvas {
public:
    explicit CairoCanvas(cairo_surface_t* surface) : surface_(surface), cr_(cairo_create(surface)) {}
    ~CairoCanvas() override
    {
        if (cr_)
            cairo_destroy(cr_);
        if (surface_)
            cairo_surface_destroy(surface_);
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    void translate(float x, float y) override
    {
        if (cr_)
            cairo_translate(cr_, x, y);
    }
    void rotate(float radians) override
    {
        if (cr_)
            cairo_rotate(cr_, radians);
    }
    void scale(float x, float y) override
    {
        if (!cr_)
            return;
        // A zero scale would make the matrix singular and put the context in error; instead the
        // canvas is flagged and skips all later drawing.
        if (x != 0 && y != 0)
            cairo_scale(cr_, x, y);
        else
            degenerate_ = true;
    }

    void drawBitmap(const Bitmap& bitmap, RectF rect) override
    {
        const auto& stored = static_cast<const CairoBitmap&>(bitmap);
        if (!cr_ || degenerate_ || !drawable(rect) || stored.width() <= 0 || stored.height() <= 0)
            return;
        cairo_save(cr_);
        // Bitmaps are drawn flipped: row 0 goes to the rect's bottom. A 200 × 100 bitmap in (0, 0,
        // 100, 50) scales by (0.5, −0.5), sending stored (0, 0) to (0, 50).
        cairo_translate(cr_, rect.x, double(rect.y) + rect.height);
        cairo_scale(cr_, rect.width / stored.width(), -rect.height / stored.height());
        paintSurface(cr_, stored.surface());
        cairo_restore(cr_);
    }

    void drawPicture(const Picture& picture, RectF rect) override
    {
        const auto& stored = static_cast<const CairoBitmap&>(*picture.bitmap);
        SizeF shown = picture.size();
        if (!cr_ || degenerate_ || !drawable(rect) || shown.width <= 0 || shown.height <= 0)
            return;
        cairo_save(cr_);
        cairo_translate(cr_, rect.x, rect.y);
        cairo_scale(cr_, rect.width / shown.width, rect.height / shown.height);
        // Applied after the rect's scale, so stored pixels are first oriented, then fitted to the
        // rect.
        cairo_matrix_t orient = displayMatrix(picture.orientation, stored.width(), stored.height());
        cairo_transform(cr_, &orient);
        // Shrinking to less than half: whole blocks first, the filter for the rest.
        double shrink = std::min(std::fabs(rect.width / shown.width), std::fabs(rect.height / shown.height));
        int k = shrink > 0 && shrink < 0.5 ? int(1.0 / shrink) : 1;
        if (k >= 2) {
            cairo_surface_t* shrunk = boxShrunk(stored.surface(), k);
            if (cairo_surface_status(shrunk) == CAIRO_STATUS_SUCCESS) {
                // Scaling by k makes each shrunk pixel cover the k stored pixels it averages, so
                // the orientation matrix built on the stored size still holds.
                cairo_scale(cr_, k, k);
                paintSurface(cr_, shrunk);
                cairo_surface_destroy(shrunk);
                cairo_restore(cr_);
                return;
            }
            // A shrunk surface that failed is released and the full one is filtered instead.
            cairo_surface_destroy(shrunk);
        }
        paintSurface(cr_, stored.surface());
        cairo_restore(cr_);
    }

    std::optional<Picture> image() override
    {
        // Nothing after the canvas has already given its pixels away, or when cairo reports an
        // error, unless a zero scale was asked for.
        if (!cr_ || (cairo_status(cr_) != CAIRO_STATUS_SUCCESS && !degenerate_))
            return std::nullopt;
        // The canvas's pixels become the picture's, without a copy: drawing ends here.
        cairo_destroy(std::exchange(cr_, nullptr));
        cairo_surface_flush(surface_);
        // The bitmap takes over the canvas's surface reference; the canvas now holds none.
        auto bitmap = std::make_shared<CairoBitmap>(std::exchange(surface_, nullptr));
        return Picture{bitmap, ImageOrientation::Up};
    }

private:
    // Negative sizes are kept: they draw mirrored. Zero or non-finite ones draw nothing.
    static bool drawable(RectF rect)
    {
        return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
               std::isfinite(rect.height) && rect.width != 0 && rect.height != 0;
    }

    cairo_surface_t* surface_;
    cairo_t* cr_;
    // Set by a zero scale and never cleared.
    bool degenerate_ = false;
};

std::shared_ptr<CairoBitmap> bitmapOfPixbuf(GdkPixbuf* pixbuf)
{
    // fromRgb copies and premultiplies the pixels, so the pixbuf need not outlive the bitmap; it
    // yields null when no surface can be made.
    return CairoBitmap::fromRgb(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_width(pixbuf),
                                gdk_pixbuf_get_height(pixbuf), gdk_pixbuf_get_rowstride(pixbuf),
                                gdk_pixbuf_get_has_alpha(pixbuf));
}

// The stored pixels as a pixbuf. Without alpha (for JPEG), or when the surface has none, the
// pixels are as composed over black.
GRef<GdkPixbuf> pixbufOfBitmap(const CairoBitmap& bitmap, bool keepAlpha)
{
    cairo_surface_t* surface = bitmap.surface();
    cairo_surface_flush(surface);
    int w = bitmap.width();
    int h = bitmap.height();
    // An RGB24 surface has no alpha to keep, so it gives a three-channel pixbuf even for PNG.
    bool alpha = keepAlpha && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
    if (!pixbuf)
        return {};
    const unsigned char* source = cairo_image_surface_get_data(surface);
    int sourceStride = cairo_image_surface_get_stride(surface);
    guchar* target = gdk_pixbuf_get_pixels(pixbuf.get());
    int targetStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(source + std::size_t(y) * sourceStride);
        guchar* out = target + std::size_t(y) * targetStride;
        for (int x = 0; x < w; ++x, out += channels) {
            std::uint32_t p = in[x];
            // Without alpha the premultiplied channels are taken as they are, which is the picture
            // composed over black.
            unsigned a = alpha ? p >> 24 : 255;
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Un-premultiplies with rounding, clamped for channels above alpha: a = 128, r = 64
            // gives (16320 + 64) / 128 = 128. At a = 0 the channels are left alone.
            if (a != 255 && a != 0) {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            out[0] = guchar(r);
            out[1] = guchar(g);
            out[2] = guchar(b);
            if (alpha)
                out[3] = guchar(a);
        }
    }
    return pixbuf;
}

std::optional<ImageBytes> encode(const Picture& picture, const char* type, const char* key, const char* value)
{
    if (!picture.bitmap)
        return std::nullopt;
    bool keepAlpha = std::string_view(type) == "png";
    auto pixbuf = pixbufOfBitmap(static_cast<const CairoBitmap&>(*picture.bitmap), keepAlpha);
    if (!pixbuf)
        return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    // gdk-pixbuf takes options as null-terminated key and value lists; without a key none are
    // passed.
    char* keys[] = {const_cast<char*>(key), nullptr};
    char* values[] = {const_cast<char*>(value), nullptr};
    if (!gdk_pixbuf_save_to_bufferv(pixbuf.get(), &buffer, &size, type, key ? keys : nullptr, key ? values : nullptr,
                                    nullptr))
        return std::nullopt;
    // The encoder's buffer is copied out and then freed with g_free, as gdk-pixbuf allocates it.
    ImageBytes bytes(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
}

// Carries the wanted scale to the size-prepared handler; it lives on the decoding function's
// stack, which outlasts every write and close of the loader.
struct DecodeScale {
    float scale;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    float scale = static_cast<DecodeScale*>(data)->scale;
    // Never enlarges at decode: a scale of 1 or more keeps the file's size.
    if (scale >= 1)
        return;
    // 4000 × 3000 at 0.25 becomes 1000 × 750; max keeps at least one pixel, so 3 at 0.1 (0.3
    // rounds to 0) still gives 1.
    gdk_pixbuf_loader_set_size(loader, std::max(1, int(std::lround(width * double(scale)))),
                               std::max(1, int(std::lround(height * double(scale)))));
}

}  // namespace

std::shared_ptr<CairoBitmap> CairoBitmap::fromRgb(const std::uint8_t* pixels, int width, int height, int rowstride,
                                                  bool hasAlpha)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    int channels = hasAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels + std::size_t(y) * rowstride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + std::size_t(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            unsigned a = hasAlpha ? in[3] : 255;
            unsigned r = in[0], g = in[1], b = in[2];
            // Premultiplies with rounding: r = 200, a = 128 gives (25600 + 127) / 255 = 100.
            if (a != 255) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            // Packed as the native word cairo reads, alpha in the top byte, as boxShrunk and
            // pixbufOfBitmap expect.
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return std::make_shared<CairoBitmap>(surface);
}

std::unique_ptr<Canvas> CairoImages::beginImageContext(SizeF size)
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0)
        return nullptr;
    // Fractional sizes round up: 10.2 becomes an 11-pixel-wide surface.
    double w = std::ceil(double(size.width));
    double h = std::ceil(double(size.height));
    // Cairo image surfaces are limited to 32767 per side; the pixel count is capped separately.
    if (w > 32767 || h > 32767 || w * h > kLargestCanvasPixels)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_unique<CairoCanvas>(surface);
}

std::optional<Picture> CairoImages::pictureWithContentsOfFile(const std::filesystem::path& file, float scale,
                                                              std::string& error)
{
    // The file goes to the loader in 64 KiB chunks; reading stops at its end or at the first write
    // the loader rejects.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return std::nullopt;
    }
    auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    DecodeScale wanted{scale};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &wanted);
    GError* failure = nullptr;
    std::vector<char> chunk(1 << 16);
    bool fed = true;
    while (fed && in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        if (in.gcount() > 0)
            fed = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(chunk.data()),
                                          gsize(in.gcount()), &failure);
    }
    // After a failed write the error is already set, so close gets no error slot and the write's
    // error is the one reported.
    bool closed = gdk_pixbuf_loader_close(loader.get(), fed ? &failure : nullptr);
    // The pixbuf belongs to the loader, which stays alive until the pixels have been copied.
    GdkPixbuf* pixbuf = fed && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!pixbuf) {
        // The message is copied into the string before the error is freed.
        error = failure ? failure->message : "not a picture: " + file.string();
        if (failure)
            g_error_free(failure);
        return std::nullopt;
    }
    auto bitmap = bitmapOfPixbuf(pixbuf);
    if (!bitmap) {
        error = "too large a picture: " + file.string();
        return std::nullopt;
    }
    // The loader's orientation option is read as an EXIF tag; without one the picture is taken as
    // upright (1).
    const char* exif = gdk_pixbuf_get_option(pixbuf, "orientation");
    return Picture{bitmap, orientationOfExifTag(exif ? std::atoi(exif) : 1)};
}

std::optional<SizeF> CairoImages::storedSizeOfFile(const std::filesystem::path& file)
{
    int w = 0;
    int h = 0;
    if (!gdk_pixbuf_get_file_info(file.c_str(), &w, &h) || w <= 0 || h <= 0)
        return std::nullopt;
    return SizeF{float(w), float(h)};
}

std::optional<ImageBytes> CairoImages::pngRepresentation(const Picture& picture)
{
    return encode(picture, "png", nullptr, nullptr);
}

std::optional<ImageBytes> CairoImages::jpegRepresentation(const Picture& picture, float quality)
{
    // Quality is clamped to 0..1 and turned into a percentage: 0.856 becomes 86.
    long percent = std::lround(std::clamp(double(quality), 0.0, 1.0) * 100);
    std::string value = std::to_string(percent);
    return encode(picture, "jpeg", "quality", value.c_str());
}

}  // namespace zarvel::platform::linux_backend
