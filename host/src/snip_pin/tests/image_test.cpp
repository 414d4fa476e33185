/*
 * Tests the path from a picture file's bytes to RGBA pixels, the memory estimate that can refuse a
 * picture beforehand, and the triangle resize. Most inputs are encoded on the spot from small
 * computed pictures, so the expected pixels are known. For the limits a handmade PNG claims a huge
 * size in its header while holding almost no data, so the error tells whether the header or the
 * data was refused.
 */
#include "snip_pin/image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "test_images.hpp"

namespace lirn::snip_pin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Px = std::array<std::uint8_t, 4>;

// Rows follow each other without padding. The index is widened to size_t before multiplying, so
// that it cannot wrap at 32 bits in a large picture.
Px pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A PNG whose header claims `width` × `height`, followed by a tiny damaged data chunk.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // PNG stores its numbers with the highest byte first: 20 becomes 0, 0, 0, 20.
    auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
    };
    // The length counts the data alone, while the checksum covers the type and the data. Both must
    // be right, or a decoder could refuse the chunk before it comes to the claimed size.
    auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
        put32(png, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFF;
        // CRC-32 one bit at a time, without a table. 0u - (crc & 1) is all ones when the low bit
        // is set and zero otherwise, so the polynomial is mixed in only for a set bit.
        for (auto byte : body) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        png.insert(png.end(), body.begin(), body.end());
        put32(png, crc ^ 0xFFFFFFFF);
    };
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    chunk("IHDR", header);
    // The data stays four bytes long whatever size the header claims, so a decoder that gets past
    // the header must fail here.
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00});
    chunk("IEND", {});
    return png;
}

TEST(DecodeSnipImage, DecodesPngAndJpegToRgbaTellingTheFormatFromTheData) {
    // The alpha runs from 0 in the first column to 251 in the last. The clear column still has
    // colour, which would be lost if the decoder premultiplied, so the exact comparison below also
    // proves straight alpha.
    const auto source = snip_pin::testing::make_image(5, 3, [](std::uint32_t x, std::uint32_t y) {
        return Px{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100), 7,
                  static_cast<std::uint8_t>(x == 0 ? 0 : 255 - x)};
    });
    auto png = decode_snip_image(snip_pin::testing::encode_png(source));
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->width, 5u);
    EXPECT_EQ(png->height, 3u);
    EXPECT_EQ(png->pixels, source.pixels);  // straight alpha, unchanged

    // JPEG is lossy, so the picture is one flat colour and may differ by 3 per channel. JPEG has
    // no alpha; 255 has to be filled in.
    const auto flat = snip_pin::testing::make_image(16, 8, [](auto, auto) {
        return Px{200, 100, 50, 255};
    });
    auto jpeg = decode_snip_image(snip_pin::testing::encode_jpeg(flat));
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg->width, 16u);
    const Px p = pixel(*jpeg, 3, 3);
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 100, 3);
    EXPECT_NEAR(p[2], 50, 3);
    EXPECT_EQ(p[3], 255);

    // The full 16-bit grey 65535 must scale to 255, be spread over R, G and B, and come out
    // opaque.
    auto grey = decode_snip_image(snip_pin::testing::encode_png_grey16(4, 2, 65535));
    ASSERT_TRUE(grey) << grey.error();
    EXPECT_EQ(pixel(*grey, 3, 1), (Px{255, 255, 255, 255}));
}

TEST(DecodeSnipImage, RefusesOtherFormatsAndDamagedData) {
    const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    auto png = snip_pin::testing::encode_png(snip_pin::testing::make_image(8, 8, [](auto, auto) {
        return Px{1, 2, 3, 255};
    }));
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    // These bytes begin like a JPEG, so the format is recognised and the failure comes from the
    // JPEG decoder, not from the format check.
    std::vector<std::uint8_t> jpeg_garbage{0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
    for (const auto& bytes : {gif, truncated, jpeg_garbage, std::vector<std::uint8_t>{}}) {
        auto image = decode_snip_image(bytes);
        ASSERT_FALSE(image);
        EXPECT_THAT(image.error(), StartsWith("解码 PNG 失败: "));
    }
    EXPECT_THAT(decode_snip_image(gif).error(), HasSubstr("unsupported image format"));
}

TEST(DecodeSnipImage, EnforcesTheMemoryLimitFromTheHeader) {
    // 20000 × 20000 RGBA needs 1.6 GB: refused from the header alone, nothing allocated.
    auto huge = decode_snip_image(png_claiming(20000, 20000));
    ASSERT_FALSE(huge);
    EXPECT_THAT(huge.error(), HasSubstr("1600000000 bytes"));
    auto small =
        decode_snip_image(png_claiming(20, 20));  // within the limit: the data is the fault
    ASSERT_FALSE(small);
    EXPECT_THAT(small.error(), Not(HasSubstr("limit")));

    const auto image = snip_pin::testing::make_image(64, 64, [](auto, auto) {
        return Px{9, 9, 9, 255};
    });
    // The limit itself is still allowed: 64 × 64 × 4 is 16384 bytes, which passes, and 16383 is
    // refused.
    EXPECT_TRUE(decode_image_rgba(snip_pin::testing::encode_png(image), 64 * 64 * 4));
    EXPECT_THAT(decode_image_rgba(snip_pin::testing::encode_png(image), 64 * 64 * 4 - 1).error(),
                HasSubstr("limit"));
    EXPECT_THAT(decode_image_rgba(snip_pin::testing::encode_jpeg(image), 64 * 64 * 4 - 1).error(),
                HasSubstr("limit"));
}

TEST(PictureCost, CountsTheDecodingOrThePictureWithItsCopiesAndFramesWhicheverIsMore) {
    // A use gives the extra full-size copies, the frames, and the margin around a frame. The
    // picture itself always counts once, so the overlay needs 1 + 1 + 2 = 4 times the pixels, at 4
    // bytes each.
    constexpr PictureUse kOverlay{1, 2, 0};  // dimmed copy, the frame drawn and the one shown
    constexpr PictureUse kPin{1, 2, 12};     // premultiplied copy, frames with a 12 px margin
    struct Case {
        std::uint64_t width, height, decoding;
        PictureUse use;
        std::uint64_t peak;
    };
    // In the 7000 pin row the margin counts on both sides, so a frame is 7024 wide and high. In
    // the 100 × 100 pin row showing takes 80000 + 123008 bytes, less than the decoding's 1000000.
    // In the last row one copy alone comes close to 2^64, so the sum must stop at UINT64_MAX
    // instead of wrapping to a small number that would pass.
    const Case cases[] = {
        {3840, 2160, 3840 * 2160 * 7, kOverlay, 3840ull * 2160 * 4 * 4},
        {7680, 4320, 0, kOverlay, 530841600},  // an 8K screen fits the limit
        {7000, 7000, 0, kOverlay, 784000000},  // 196 MB of pixels do not
        {7000, 7000, 0, kPin, 7000ull * 7000 * 4 * 2 + 7024ull * 7024 * 4 * 2},
        {100, 100, 1000000, kPin, 1000000},  // decoding needs more than showing
        {100, 100, 0, PictureUse{}, 40000},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, kPin, UINT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_peak_bytes(c.width, c.height, c.decoding, c.use), c.peak)
            << c.width << "x" << c.height;
    }
    // Together these two pin the limit between 530841600 and 784000000 bytes, so changing the
    // constant beyond that range fails here.
    EXPECT_LE(picture_peak_bytes(7680, 4320, 0, kOverlay), kMaxDecodeBytes);
    EXPECT_GT(picture_peak_bytes(7000, 7000, 0, kOverlay), kMaxDecodeBytes);
}

TEST(PictureCost, APictureIsRefusedFromItsHeaderWhenItsWholeCostIsTooMuch) {
    constexpr PictureUse kOverlay{1, 2, 0};
    // 7000 × 7000 decodes within the limit (196 MB), but not with what the overlay makes of it:
    // refused from the header alone, before the missing data is even looked at.
    const auto claimed = png_claiming(7000, 7000);
    EXPECT_THAT(decode_image_rgba(claimed).error(), Not(HasSubstr("limit")));
    EXPECT_THAT(decode_image_rgba(claimed, kMaxDecodeBytes, kOverlay).error(),
                HasSubstr("needs 784000000 bytes to decode and show, more than the limit"));

    const auto image = snip_pin::testing::make_image(100, 100, [](auto, auto) {
        return Px{9, 9, 9, 255};
    });
    // The picture alone is 40000 bytes and with the overlay's use 160000. The limit 100000 lies
    // between them, so the same file passes or fails by its use alone; 160000 is just enough.
    for (const auto& file :
         {snip_pin::testing::encode_png(image), snip_pin::testing::encode_jpeg(image)}) {
        EXPECT_TRUE(decode_image_rgba(file, 100000));
        EXPECT_THAT(decode_image_rgba(file, 100000, kOverlay).error(), HasSubstr("160000 bytes"));
        EXPECT_TRUE(decode_image_rgba(file, 160000, kOverlay));
    }
}

TEST(ResizeTriangle, CopiesAtTheSameSizeAndKeepsFlatAreasFlat) {
    const auto image = snip_pin::testing::make_image(7, 5, [](std::uint32_t x, std::uint32_t y) {
        return Px{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40), 1, 255};
    });
    EXPECT_EQ(resize_rgba_triangle(image, 7, 5).pixels, image.pixels);

    // The alpha is flat too, and must survive like the colour. Filter weights that do not add up
    // to one, or a rounding that drifts, would shift these values.
    const auto flat = snip_pin::testing::make_image(10, 6, [](auto, auto) {
        return Px{17, 200, 90, 128};
    });
    // The sizes cover growing, shrinking, a single pixel, and a change of one axis while the other
    // keeps its size.
    for (auto [w, h] : {std::pair{30u, 18u}, {4u, 3u}, {1u, 1u}, {10u, 2u}, {35u, 6u}}) {
        const auto out = resize_rgba_triangle(flat, w, h);
        ASSERT_EQ(out.pixels.size(), std::size_t{w} * h * 4);
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            ASSERT_EQ((Px{out.pixels[i], out.pixels[i + 1], out.pixels[i + 2], out.pixels[i + 3]}),
                      (Px{17, 200, 90, 128}))
                << w << "x" << h << " at " << i / 4;
        }
    }
}

TEST(ResizeTriangle, InterpolatesWhenGrowingAndAveragesWhenShrinking) {
    // A black-to-white step, 2 px wide, grown to 6 px: the middle blends, the ends keep.
    const auto step = snip_pin::testing::make_image(2, 1, [](std::uint32_t x, auto) {
        const std::uint8_t v = x == 0 ? 0 : 240;
        return Px{v, v, v, 255};
    });
    const auto grown = resize_rgba_triangle(step, 6, 1);
    std::vector<int> values;
    for (std::uint32_t x = 0; x < 6; ++x)
        values.push_back(pixel(grown, x, 0)[0]);
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 240);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // Only the sum is fixed, not the blend: 80 and 160 would pass, 80 and 170 would not.
    EXPECT_EQ(values[2] + values[3], 240);  // symmetric around the middle

    // Alternating columns shrunk by two average to grey.
    const auto stripes = snip_pin::testing::make_image(8, 2, [](std::uint32_t x, auto) {
        const std::uint8_t v = x % 2 ? 200 : 0;
        return Px{v, v, v, 255};
    });
    const auto shrunk = resize_rgba_triangle(stripes, 4, 2);
    // Only the two inner columns are checked. A triangle filter widened for shrinking reaches past
    // the picture's edge in the outer ones, where the mean need not be 100.
    for (std::uint32_t x = 1; x < 3; ++x)
        EXPECT_NEAR(pixel(shrunk, x, 0)[0], 100, 1);
}

}  // namespace
}  // namespace lirn::snip_pin
