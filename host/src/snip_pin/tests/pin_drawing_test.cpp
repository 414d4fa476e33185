/*
 * Checks pin drawing pixel by pixel and byte by byte against expected numbers. The drawing cases
 * build a small synthetic image, put a 12-pixel margin with glow and border around it, and read
 * single pixels back through the two at() helpers. Fast and full frames are two routes to a
 * premultiplied BGRA buffer, and the full route is compared with framing first and premultiplying
 * afterwards. The remaining cases cover wheel zoom arithmetic, buffer reuse in FramePool and the
 * layout of a device-independent bitmap.
 */
#include "snip_pin/pin_drawing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "snip_pin/frame_pool.hpp"
#include "test_images.hpp"

namespace lirn::snip_pin {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Returns R, G, B, A with straight alpha, and does no bounds check. The index is widened to size_t
// before multiplying, so a large image cannot wrap 32-bit arithmetic.
Px at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
// Here the four bytes come back as B, G, R, A and premultiplied, so an expected Px for a frame has
// its colours in the opposite order to one for an RgbaImage.
Px at(const BgraFrame& frame, std::int32_t x, std::int32_t y) {
    const auto* p = frame.bytes.data() + (std::size_t(y) * frame.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(PremultiplyBgra, RoundsToNearestAndReordersChannels) {
    // The first pixel has alpha 128: blue 1 × 128 / 255 = 0.502 rounds to 1, green 128 × 128 / 255
    // = 64.25 rounds to 64, red 255 gives 128. Alpha 0 clears the colours and alpha 255 keeps
    // them. The trailing 99, 98 is not a whole pixel and must be dropped.
    const std::vector<std::uint8_t> in{255, 128, 1, 128, 10, 20, 30, 0, 10, 20, 30, 255, 99, 98};
    EXPECT_EQ(premultiply_bgra(in),
              (std::vector<std::uint8_t>{1, 64, 128, 128, 0, 0, 0, 0, 30, 20, 10, 255}));
    EXPECT_TRUE(premultiply_bgra({}).empty());
}

// With a 12-pixel margin the 100 × 50 image covers x 12 to 111 and y 12 to 61 of a 124 × 74
// canvas. Those edges are the source of the coordinates used below.
TEST(FrameSnipPinImage, DrawsGlowImageAndBorder) {
    const auto image = snip_pin::testing::make_image(100, 50, [](auto, auto) {
        return Px{1, 2, 3, 255};
    });
    const auto canvas = frame_snip_pin_image(image, true);
    ASSERT_EQ(canvas.width, 124u);
    ASSERT_EQ(canvas.height, 74u);
    // Glow straight out from the left edge, distances 1 to 12.
    const int active[] = {143, 118, 96, 76, 58, 43, 30, 19, 11, 5, 1, 0};
    const int inactive[] = {92, 76, 62, 49, 37, 28, 19, 12, 7, 3, 1, 0};
    const auto grey = frame_snip_pin_image(image, false);
    for (int d = 1; d <= 12; ++d) {
        // Distance 1 is x = 11, right beside the image, and distance 12 is x = 0, the outermost
        // canvas column, where the glow has faded to alpha 0.
        EXPECT_EQ(at(canvas, 12 - d, 30)[3], active[d - 1]) << d;
        EXPECT_EQ(at(grey, 12 - d, 30)[3], inactive[d - 1]) << d;
        EXPECT_EQ(at(canvas, 111 + d, 30)[3], active[d - 1]) << d;  // right edge
        EXPECT_EQ(at(canvas, 50, 61 + d)[3], active[d - 1]) << d;   // bottom edge
    }
    EXPECT_EQ(at(canvas, 11, 30), (Px{91, 168, 255, 143}));
    EXPECT_EQ(at(grey, 11, 30), (Px{118, 118, 118, 92}));
    EXPECT_EQ(at(canvas, 11, 11)[3], 132);  // diagonal next to the image corner
    EXPECT_EQ(at(grey, 11, 11)[3], 86);
    EXPECT_EQ(at(canvas, 0, 0), (Px{0, 0, 0, 0}));  // beyond 12 px in the corner
    // Border over the image's outermost pixels, image inside.
    EXPECT_EQ(at(canvas, 12, 12), (Px{91, 168, 255, 220}));
    EXPECT_EQ(at(canvas, 111, 40), (Px{91, 168, 255, 220}));
    EXPECT_EQ(at(canvas, 60, 61), (Px{91, 168, 255, 220}));
    // The image is opaque, yet the border pixel has alpha 140 and the plain border colour. The
    // border therefore replaces the image pixel and is not blended over it.
    EXPECT_EQ(at(grey, 12, 30), (Px{118, 118, 118, 140}));
    EXPECT_EQ(at(canvas, 13, 13), (Px{1, 2, 3, 255}));
    EXPECT_EQ(at(canvas, 110, 60), (Px{1, 2, 3, 255}));
}

// With one or two rows, each row is a top or bottom edge, so no image pixel shows. The checked
// alpha is 220 throughout, never the image's 255.
TEST(FrameSnipPinImage, ImagesOneOrTwoPixelsHighAreAllBorder) {
    for (std::uint32_t h : {1u, 2u}) {
        const auto image = snip_pin::testing::make_image(5, h, [](auto, auto) {
            return Px{1, 2, 3, 255};
        });
        const auto canvas = frame_snip_pin_image(image, true);
        for (std::uint32_t y = 12; y < 12 + h; ++y) {
            for (std::uint32_t x = 12; x < 17; ++x)
                EXPECT_EQ(at(canvas, x, y)[3], 220);
        }
    }
}

TEST(PinZoom, WheelStepsKeepTheCentreAndClamp) {
    // dx and dy are the expected moves of the image's top-left corner. Growing 200 × 100 to 220 ×
    // 110 moves it by (-10, -5), half the growth on each axis, which keeps the centre in place.
    struct Case {
        std::int32_t w, h;
        float scale;
        std::int16_t delta;
        float expect_scale;
        std::int32_t dx, dy;
    };
    // A step is 0.1 of scale per 120 units of delta, rounded to the nearest whole step with halves
    // away from zero: 179 gives one step, 180 gives two and -300 gives three down. Smaller deltas
    // still count as one step, and a delta of 0 goes down.
    const Case cases[] = {
        {200, 100, 1.0f, 120, 1.1f, -10, -5},  {200, 100, 1.0f, -120, 0.9f, 10, 5},
        {105, 50, 1.0f, 120, 1.1f, -6, -3},  // round(115.5) = 116, round(-5.5) = -6
        {200, 100, 1.0f, 10, 1.1f, -10, -5},   {200, 100, 1.0f, 59, 1.1f, -10, -5},
        {200, 100, 1.0f, -30, 0.9f, 10, 5},    {200, 100, 1.0f, 0, 0.9f, 10, 5},
        {200, 100, 1.0f, 60, 1.1f, -10, -5},   {200, 100, 1.0f, 179, 1.1f, -10, -5},
        {200, 100, 1.0f, 180, 1.2f, -20, -10}, {200, 100, 1.0f, 240, 1.2f, -20, -10},
        {200, 100, 1.0f, -300, 0.7f, 30, 15},
    };
    for (const auto& c : cases) {
        const auto out = apply_wheel_delta(c.w, c.h, c.scale, 1000, 500, c.delta);
        EXPECT_TRUE(out.changed) << c.delta;
        EXPECT_FLOAT_EQ(out.scale, c.expect_scale) << c.delta;
        EXPECT_EQ(out.image_x, 1000 + c.dx) << c.w << " " << c.delta;
        EXPECT_EQ(out.image_y, 500 + c.dy) << c.w << " " << c.delta;
    }
    const auto once = apply_wheel_delta(200, 100, 1.0f, 0, 0, 120);
    EXPECT_EQ(once.scale, 1.0f + 0.1f);  // 32-bit float arithmetic
    // 200 × 1.1 is 220, and the margin on both sides adds 24. The margin itself does not grow with
    // the zoom.
    EXPECT_EQ(zoomed_length(200, once.scale) + 2 * kPinMargin, 244);
}

TEST(PinZoom, ReachesTheLimitsExactlyAndIgnoresTinyChanges) {
    float scale = 1.0f;
    // Six steps down lead to about 0.4. The seventh would give 0.3 and is clamped to 0.35, which
    // is why the result can be compared exactly.
    for (int i = 0; i < 7; ++i)
        scale = apply_wheel_delta(10, 10, scale, 0, 0, -120).scale;
    EXPECT_EQ(scale, 0.35f);
    EXPECT_FALSE(apply_wheel_delta(10, 10, scale, 0, 0, -120).changed);

    scale = 1.0f;
    for (int i = 0; i < 20; ++i) {
        const auto out = apply_wheel_delta(10, 10, scale, 0, 0, 120);
        ASSERT_TRUE(out.changed) << i;
        scale = out.scale;
    }
    // Twenty float additions of 0.1 end slightly below 3.0. What is left up to the limit is under
    // 0.001, too little to count as a change, so the next step must return the scale and position
    // it was given.
    EXPECT_LT(scale, 3.0f);
    EXPECT_GT(scale, 2.999f);
    const auto ignored = apply_wheel_delta(10, 10, scale, 7, 8, 120);
    EXPECT_FALSE(ignored.changed);
    EXPECT_EQ(ignored.scale, scale);
    EXPECT_EQ(ignored.image_x, 7);
}

TEST(PinZoom, ZoomedLengthIsAtLeastOneAndSaturates) {
    // 1 × 0.35 would round to 0, and the floor of one pixel prevents an empty image.
    EXPECT_EQ(zoomed_length(1, 0.35f), 1);
    EXPECT_EQ(zoomed_length(105, 1.1f), 116);
    EXPECT_EQ(zoomed_length(2147483647, 3.0f), 2147483647);
    // Positions move with 64-bit arithmetic and saturate instead of wrapping.
    const auto edge = apply_wheel_delta(10, 10, 1.0f, -2147483647 - 1, 2147483647, -120);
    // At scale 0.9 a 10-pixel side becomes 9, and half the lost pixel rounds up to a move of 1.
    // The smallest 32-bit x moves up by one, while the largest y has no room left and stays where
    // it is.
    EXPECT_EQ(edge.image_x, -2147483647);
    EXPECT_EQ(edge.image_y, 2147483647);
}

TEST(FastPinFrame, StretchesByNearestPixelWithBorderAndTransparentMargin) {
    // Red holds the column and green the row, so a pixel read from the stretched frame tells which
    // source pixel it came from.
    const auto image = snip_pin::testing::make_image(100, 50, [](std::uint32_t x, std::uint32_t y) {
        return Px{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255};
    });
    const auto premultiplied = premultiply_bgra(image.pixels);
    auto frame = compose_fast_pin_frame(premultiplied, 100, 50, 200, 100, true);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->width, 224);
    EXPECT_EQ(frame->height, 124);
    // The border colour 91, 168, 255 at alpha 220, premultiplied and in B, G, R order: 255 gives
    // 220, 168 gives 144.9 and so 145, 91 gives 78.5 and so 79.
    const Px border{220, 145, 79, 220};
    EXPECT_EQ(at(*frame, 12, 12), border);
    EXPECT_EQ(at(*frame, 211, 50), border);
    EXPECT_EQ(at(*frame, 100, 111), border);
    // One pixel outside the border is fully transparent: the fast frame has no glow, unlike the
    // full frame.
    EXPECT_EQ(at(*frame, 11, 50), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(*frame, 212, 112), (Px{0, 0, 0, 0}));
    // Target pixel (12 + 2k + 1, 12 + 2j + 1) shows source pixel (k, j): B, G, R = 0, j, k.
    EXPECT_EQ(at(*frame, 12 + 2 * 40 + 1, 12 + 2 * 30 + 1), (Px{0, 30, 40, 255}));
    // Grey 118 at alpha 140 premultiplies to 64.8, which rounds to 65.
    EXPECT_EQ(fast_border_bytes(false).b, 65);
    EXPECT_EQ(fast_border_bytes(false).a, 140);

    EXPECT_EQ(compose_fast_pin_frame(premultiplied, 0, 50, 1, 1, true).error(), "贴图尺寸无效");
    // A height of 51 needs 100 × 51 × 4 = 20400 bytes, but the buffer holds 20000. The size has to
    // be checked before any row is read.
    EXPECT_EQ(compose_fast_pin_frame(premultiplied, 100, 51, 1, 1, true).error(),
              "原图 BGRA 缓冲不足");
    // An impossible frame is a failure to render, not a crash.
    EXPECT_EQ(compose_fast_pin_frame(premultiplied, 100, 50, 2000000000, 2000000000, true).error(),
              "CreateDIBSection 失败");
}

TEST(FullPinFrame, CopiesExactlyNearZoomOneAndResamplesOtherwise) {
    const auto image = snip_pin::testing::make_image(100, 50, [](std::uint32_t x, std::uint32_t y) {
        return Px{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 5), 9, 255};
    });
    const auto exact = premultiply_canvas(frame_snip_pin_image(image, true));
    // At 1.002 the sides are 100.2 and 50.1, which round back to 100 and 50. The frame must then
    // equal the unscaled one byte for byte, with no blur from resampling.
    for (float scale : {1.0f, 1.0009f, 1.002f}) {
        auto frame = compose_full_pin_frame(image, scale, true);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->bytes, exact->bytes) << scale;
    }
    auto zoomed = compose_full_pin_frame(image, 2.0f, false);
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->width, 224);
    EXPECT_EQ(zoomed->height, 124);
    EXPECT_EQ(at(*zoomed, 12, 12), (Px{65, 65, 65, 140}));  // grey border, premultiplied
    // Doubling the zoom leaves the glow unscaled: alpha 19 is the same value that the unzoomed
    // canvas has at this distance.
    EXPECT_EQ(at(*zoomed, 5, 50)[3], 19);                   // grey glow at distance 7
    auto tiny = compose_full_pin_frame(snip_pin::testing::make_image(1, 1,
                                                                     [](auto, auto) {
                                                                         return Px{0, 0, 0, 255};
                                                                     }),
                                       0.35f, true);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width, 25);
}

// premultiplied_pin_canvas must give the same bytes as the two separate passes, so a change to
// glow, border or rounding has to be made in both.
TEST(FullPinFrame, OnePassCanvasEqualsFramingThenPremultiplying) {
    // The three small sizes are at most two pixels wide or high, where opposite borders meet. Only
    // 50 × 40 has image pixels inside its border, and there the alpha pattern runs past 255 and
    // wraps, mixing transparent and opaque pixels.
    for (auto [w, h] : {std::pair{1u, 1u}, {2u, 3u}, {3u, 2u}, {50u, 40u}}) {
        const auto image =
            snip_pin::testing::make_image(w, h, [](std::uint32_t x, std::uint32_t y) {
                return Px{static_cast<std::uint8_t>(x * 37), static_cast<std::uint8_t>(y * 53), 200,
                          static_cast<std::uint8_t>((x * 31 + y * 17) % 256)};
            });
        for (bool active : {true, false}) {
            const auto expected = premultiply_bgra(frame_snip_pin_image(image, active).pixels);
            auto fused = premultiplied_pin_canvas(image, active);
            ASSERT_TRUE(fused);
            EXPECT_EQ(fused->bytes, expected) << w << "x" << h << " " << active;
        }
    }
}

TEST(FramePool, HandsBackLargeBuffersForReuse) {
    FramePool pool;
    auto big = pool.take(4 << 20);
    EXPECT_EQ(big.size(), 4u << 20);
    const auto* memory = big.data();
    // The buffer is kept although no user_opened() came before. Spares are dropped when the last
    // user closes, not refused while there are none.
    pool.give(std::move(big));
    pool.give(std::vector<std::uint8_t>(100));  // too small to keep
    EXPECT_EQ(pool.spare_count(), 1u);
    auto smaller = pool.take(3 << 20);  // the spare is reused, cut to size
    EXPECT_EQ(smaller.data(), memory);
    EXPECT_EQ(smaller.size(), 3u << 20);
    EXPECT_EQ(pool.spare_count(), 0u);
    // smaller still owns the first block here, so a new allocation cannot happen to have the same
    // address.
    EXPECT_NE(pool.take(8 << 20).data(), memory);  // nothing large enough: a new one
}

TEST(FramePool, KeepsAFewScreenSizedFramesOnlyWhileAWindowDrawsFromIt) {
    FramePool pool;
    pool.user_opened();                                               // the overlay
    pool.user_opened();                                               // a pin
    pool.give(std::vector<std::uint8_t>(FramePool::kMaxPooled + 1));  // a pin zoomed beyond 4K
    EXPECT_EQ(pool.spare_count(), 0u);
    for (int i = 0; i < 5; ++i)
        pool.give(std::vector<std::uint8_t>(std::size_t{8} << 20));
    EXPECT_EQ(pool.spare_count(), FramePool::kMaxSpare);
    pool.user_closed();
    EXPECT_EQ(pool.spare_count(), FramePool::kMaxSpare);  // the pin still draws
    pool.user_closed();
    EXPECT_EQ(pool.spare_count(), 0u);
    EXPECT_EQ(pool.spare_bytes(), 0u);
    // The count has to stop at 0. Going below would leave later opens and closes out of step, and
    // the spares would not be released at the right close.
    pool.user_closed();  // one close too many changes nothing
    EXPECT_EQ(pool.users(), 0u);
}

TEST(CfDib, ThreeByTwoImageWithPaddedRowsBottomUp) {
    // Row 0: red, green, blue; row 1: white, black, half-transparent grey (alpha dropped).
    const std::array<Px, 6> px{Px{255, 0, 0, 255},     Px{0, 255, 0, 255}, Px{0, 0, 255, 255},
                               Px{255, 255, 255, 255}, Px{0, 0, 0, 255},   Px{10, 20, 30, 128}};
    const auto image = snip_pin::testing::make_image(
        3, 2, [&](std::uint32_t x, std::uint32_t y) { return px[y * 3 + x]; });
    auto dib = build_cf_dib(image);
    ASSERT_TRUE(dib);
    const std::vector<std::uint8_t> expected{
        40,  0,   0,   0, 3,   0, 0,   0,  2,  0, 0, 0,
        1,   0,   24,  0,                  // size, width, height, planes, bits
        0,   0,   0,   0, 24,  0, 0,   0,  // BI_RGB, image size 2 × 12
        0,   0,   0,   0, 0,   0, 0,   0,  0,  0, 0, 0,
        0,   0,   0,   0,                                // resolution, colours
        255, 255, 255, 0, 0,   0, 30,  20, 10, 0, 0, 0,  // bottom row first, B G R, 3 pad bytes
        0,   0,   255, 0, 255, 0, 255, 0,  0,  0, 0, 0,
    };
    EXPECT_EQ(*dib, expected);
    // The header takes 40 bytes. Each row has 3 × 3 = 9 colour bytes padded to a multiple of four,
    // so two rows add 24.
    EXPECT_EQ(dib->size(), 64u);
}

}  // namespace
}  // namespace lirn::snip_pin
