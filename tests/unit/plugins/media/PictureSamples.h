#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/linux/CairoImages.h"

namespace zarvel::testing {

// Real pixels for the picture tests: bitmaps painted by a rule, and what a canvas holds.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kWhite{255, 255, 255};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// A stored bitmap whose pixel (x, y) has the colour the rule gives.
inline platform::Picture paintedPicture(int width, int height, const std::function<Rgb(int x, int y)>& rule,
                                        platform::ImageOrientation orientation = platform::ImageOrientation::Up)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c = rule(x, y);
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return {platform::linux_backend::CairoBitmap::fromRgb(rgb.data(), width, height, width * 3, false), orientation};
}

// One colour per quarter of the stored bitmap: top left red, top right green, bottom left
// blue, bottom right white. Where each lands tells how a picture was turned.
inline platform::Picture quarteredPicture(int width, int height,
                                          platform::ImageOrientation orientation = platform::ImageOrientation::Up)
{
    return paintedPicture(width, height, [width, height](int x, int y) {
        bool right = x >= width / 2;
        bool bottom = y >= height / 2;
        return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
    }, orientation);
}

inline Rgb pixelAt(const platform::Picture& picture, int x, int y)
{
    auto* surface = static_cast<const platform::linux_backend::CairoBitmap&>(*picture.bitmap).surface();
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + std::size_t(y) * cairo_image_surface_get_stride(surface);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {std::uint8_t((p >> 16) & 0xff), std::uint8_t((p >> 8) & 0xff), std::uint8_t(p & 0xff)};
}

// Colours after JPEG and scaling are near, not equal: the nearest of the four.
inline Rgb nearestOfFour(Rgb c)
{
    Rgb best = kRed;
    int bestDistance = INT32_MAX;
    for (Rgb candidate : {kRed, kGreen, kBlue, kWhite}) {
        int dr = c.r - candidate.r, dg = c.g - candidate.g, db = c.b - candidate.b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace zarvel::testing
