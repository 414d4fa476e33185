/*
 * Checks the conversion of raw X pixels to PNG scanlines, and the test that decides which layouts
 * can be converted. Each accepted layout turns a hand-written two-pixel row, stored twice with
 * padding, into filter bytes and RGB that are compared byte for byte. Refused layouts are only
 * asked about, never converted.
 */
#include "capture/scanlines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lirn::stub_capture {
namespace {

struct LayoutCase {
    std::string name;
    PixelLayout layout;
    // Two pixels, (255, 0, 128) and (16, 200, 0) where the layout holds them exactly, as stored.
    std::vector<std::uint8_t> pixels;
    // Six bytes, red, green and blue of both pixels, without the filter byte. Narrow channels are
    // stretched to 0..255 and rounded: blue 16 of 31 is 16 * 255 / 31 = 131.6, so 132.
    std::vector<std::uint8_t> rgb;
};

TEST(Scanlines, EveryTrueColourLayoutGivesFilterByteAndRgb) {
    const std::vector<LayoutCase> cases = {
        {"32-bit, least significant byte first",
         {32, false, 0xff0000, 0xff00, 0xff},
         {128, 0, 255, 0, /**/ 0, 200, 16, 0},
         {255, 0, 128, 16, 200, 0}},
        {"32-bit, most significant byte first",
         {32, true, 0xff0000, 0xff00, 0xff},
         {0, 255, 0, 128, /**/ 0, 16, 200, 0},
         {255, 0, 128, 16, 200, 0}},
        {"24-bit, least significant byte first",
         {24, false, 0xff0000, 0xff00, 0xff},
         {128, 0, 255, /**/ 0, 200, 16},
         {255, 0, 128, 16, 200, 0}},
        {"32-bit, red in the low byte",
         {32, false, 0xff, 0xff00, 0xff0000},
         {255, 0, 128, 0, /**/ 16, 200, 0, 0},
         {255, 0, 128, 16, 200, 0}},
        // 5-6-5: red 31 → 255, green 0, blue 16 → 132; red 2 → 16, green 50 → 202, blue 0.
        {"16-bit 5-6-5, least significant byte first",
         {16, false, 0xf800, 0x07e0, 0x001f},
         {0x10, 0xf8, /**/ 0x40, 0x16},
         {255, 0, 132, 16, 202, 0}},
        {"16-bit 5-6-5, most significant byte first",
         {16, true, 0xf800, 0x07e0, 0x001f},
         {0xf8, 0x10, /**/ 0x16, 0x40},
         {255, 0, 132, 16, 202, 0}},
        // 3-3-2: red 7, green 0, blue 2 → 255, 0, 170; red 0, green 6 → 219, blue 0.
        {"8-bit 3-3-2", {8, false, 0xe0, 0x1c, 0x03}, {0xe2, /**/ 0x18}, {255, 0, 170, 0, 219, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fatal, so that a layout reported as unreadable is not passed on to the conversion.
        ASSERT_TRUE(readable(c.layout));
        // Two rows: the second repeats the first after padding, as X pads its rows.
        const std::size_t row = c.pixels.size();
        // An odd padding puts the second row of the 16-bit and 32-bit cases at an odd offset: 4
        // bytes of pixels give a stride of 9.
        const std::size_t stride = row + 5;
        // Padding of 0xee would surface in the second row's colours if the stride were ignored.
        std::vector<std::uint8_t> image(stride * 2, 0xee);
        std::copy(c.pixels.begin(), c.pixels.end(), image.begin());
        std::copy(c.pixels.begin(), c.pixels.end(), image.begin() + static_cast<long>(stride));
        // Prefilled with a non-zero value, so the zero filter bytes must come from the conversion
        // itself.
        std::vector<std::uint8_t> out(scanline_bytes(2) * 2, 0xaa);
        to_scanlines(image.data(), stride, 2, 2, c.layout, out.data());
        std::vector<std::uint8_t> expected = {0};
        expected.insert(expected.end(), c.rgb.begin(), c.rgb.end());
        expected.push_back(0);
        expected.insert(expected.end(), c.rgb.begin(), c.rgb.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(Scanlines, LayoutsThatCannotBeReadAreRefused) {
    // The 12-bit masks are contiguous and fit in 12 bits, so only the pixel size can rule that
    // layout out. In the second case red takes bits 16 to 20, beyond a 16-bit pixel.
    const std::vector<std::pair<std::string, PixelLayout>> cases = {
        {"12 bits per pixel", {12, false, 0xf00, 0xf0, 0xf}},
        {"a mask outside 16 bits", {16, false, 0x1f0000, 0x07e0, 0x001f}},
        {"an empty mask", {32, false, 0xff0000, 0, 0xff}},
        {"a mask in two runs", {32, false, 0xf0f000, 0xff00, 0xff}},
    };
    for (const auto& [name, layout] : cases) {
        EXPECT_FALSE(readable(layout)) << name;
    }
}

}  // namespace
}  // namespace lirn::stub_capture
