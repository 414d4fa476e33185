/*
 * Checks the overlay's logic with no window at all: reading arguments, building the image address,
 * decoding the data URL, geometry, frame composition and the message state machine. The geometry
 * tests fix the numbers the others rely on, above all a toolbar of 248 × 52 pixels placed 8 pixels
 * from the selection. Frames are composed from a state and a label drawer that only records. The
 * state machine changes the state it is given and returns an answer with a list of effects, which
 * the tests inspect instead of carrying them out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "snip_overlay/image_url.hpp"
#include "snip_overlay/overlay_args.hpp"
#include "snip_overlay/overlay_frame.hpp"
#include "snip_overlay/overlay_proc.hpp"
#include "snip_overlay/overlay_state.hpp"
#include "test_images.hpp"

namespace lirn::snip_overlay {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Px = std::array<std::uint8_t, 4>;
namespace wm = plat::wm;

TEST(SnipOverlayStartArgs, ReadsObjectsAndArraysStrictly) {
    // A null error marks a text that must be read. Unknown keys are ignored in an object, while an
    // array must have exactly four elements. When several fields are missing, the first in
    // declaration order is named (`width` before `height`); wrong types are met in the sorted
    // order of the keys.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"sessionId":"s","imageBase64":"","width":0,"height":0,"other":[1]})", nullptr},
        {R"(["s","",0,0])", nullptr},
        {R"(["s","",1920])",
         "invalid length 3, expected struct SnipOverlayStartArgs with 4 elements"},
        {R"(["s","",1,2,3])", "invalid length 5, expected fewer elements in array"},
        {R"(["s",5,1,2])", "invalid type: integer `5`, expected a string (field `imageBase64`)"},
        {R"({})", "missing field `sessionId`"},
        {R"({"sessionId":"s","imageBase64":""})", "missing field `width`"},
        {R"({"session_id":"s","imageBase64":"","width":1,"height":1})",
         "missing field `sessionId`"},
        {R"({"sessionId":"s","imageBase64":"","width":1.5,"height":1})",
         "invalid type: floating point `1.5`, expected an unsigned 32-bit integer (field "
         "`width`)"},
        {R"({"sessionId":"s","imageBase64":"","width":4294967295,"height":-1})",
         "invalid value: integer `-1`, expected an unsigned 32-bit integer (field `height`)"},
        // `height` sorts before `imageBase64`, `sessionId` and `width`.
        {R"({"sessionId":1,"imageBase64":"","width":"w","height":null})",
         "invalid type: null, expected an unsigned 32-bit integer (field `height`)"},
        {R"(true)", "invalid type: boolean `true`, expected struct SnipOverlayStartArgs"},
    };
    for (const auto& [text, error] : cases) {
        auto json = nlohmann::json::parse(text);
        auto args = read_snip_overlay_start_args(json);
        if (error == nullptr) {
            ASSERT_TRUE(args) << text << ": " << args.error();
            EXPECT_EQ(args->session_id, "s");
            EXPECT_EQ(args->width, 0u);
        } else {
            // An assertion, since asking a successful result for its error would make no sense.
            ASSERT_FALSE(args) << text;
            EXPECT_EQ(args.error(), error) << text;
        }
    }
}

TEST(SnipOverlayStartArgs, ReadsTheOptionalImageSources) {
    auto value = nlohmann::json::parse(
        R"({"sessionId":"s","imageBase64":"","width":1,"height":1,"imageRef":"r",)"
        R"("imageSessionId":"snip-1"})");
    auto args = read_snip_overlay_start_args(value);
    ASSERT_TRUE(args) << args.error();
    // Both fields may be left out, as the accepted texts of the test above do.
    EXPECT_EQ(args->image_ref, "r");
    EXPECT_EQ(args->image_session_id, "snip-1");
}

TEST(SnipImageUrl, OnlyPlainIdsMakeTheImageUrlOfTheirSession) {
    constexpr std::string_view kOrigin = "http://127.0.0.1:8765";
    EXPECT_EQ(snip_image_url(kOrigin, "snip-mbq3x.1_Z"),
              "http://127.0.0.1:8765/api/snip/sessions/snip-mbq3x.1_Z/image");
    // The longest id allowed still gets an address; the last refused one is a single character
    // longer.
    EXPECT_TRUE(snip_image_url(kOrigin, std::string(kMaxSnipSessionIdLength, 'a')));
    // The id becomes one segment of the path, so characters that would end the segment, start a
    // query or a fragment, or be read as an escape are refused. A dot is allowed inside an id, but
    // `.` and `..` as whole ids are not, because they would move the path. The text with a NUL is
    // built with its length, or it would end after the `a`.
    const std::string refused[] = {
        "",
        ".",
        "..",
        "a/b",
        "../../api/settings",
        "a?b=1",
        "a#b",
        "a%2Fb",
        "a b",
        "a\\b",
        "@evil.example",
        "a\r\nHost: x",
        std::string("a\0b", 3),
        "截图",
        std::string(kMaxSnipSessionIdLength + 1, 'a'),
    };
    for (const auto& id : refused)
        EXPECT_EQ(snip_image_url(kOrigin, id), std::nullopt) << id;
}

TEST(StripDataUrlPrefix, TrimsOnePrefixAndDecodesStrictly) {
    // Space is trimmed at both ends, the wide space U+3000 included, and the prefix is optional.
    const std::pair<const char*, const char*> accepted[] = {
        {"  data:image/png;base64,Zm9v \n", "foo"},
        {"data:image/jpeg;base64,Zm9v", "foo"},
        {"data:image/jpg;base64,Zm9v", "foo"},
        {"\u3000Zm9vYg==", "foob"},
    };
    for (const auto& [text, plain] : accepted) {
        auto bytes = strip_data_url_prefix(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), plain);
    }
    // In turn: the prefix is matched by case, only the PNG and JPEG prefixes are removed, a space
    // left behind the prefix is not trimmed, and missing padding is an error (`Zm9vYg` would need
    // `==`).
    for (const char* text : {"DATA:IMAGE/PNG;BASE64,Zm9v", "data:image/gif;base64,Zm9v",
                             "data:image/png;base64, Zm9v", "Zm9vYg"}) {
        auto bytes = strip_data_url_prefix(text);
        ASSERT_FALSE(bytes) << text;
        EXPECT_THAT(bytes.error(), StartsWith("截图 base64 无效: ")) << text;
    }
}

TEST(SnipOverlayResult, ConfirmedAddsTheOriginAndCancelledIsAllZero) {
    SnipOverlayState state;
    state.session_id = "cap-7";
    // Position first, then size, in image pixels. With the origin below, column 100 becomes -1920
    // + 100 = -1820 on the screen.
    state.selection = Selection{100, 50, 300, 200};
    state.origin = {-1920, 0};
    const auto confirmed = snip_overlay_result_json(confirmed_result(state));
    EXPECT_EQ(confirmed, nlohmann::json::parse(R"({"kind":"confirmed","sessionId":"cap-7","x":100,
        "y":50,"width":300,"height":200,"screenX":-1820,"screenY":50})"));
    EXPECT_EQ(snip_overlay_result_json(cancelled_result("cap-7")),
              nlohmann::json::parse(R"({"kind":"cancelled","sessionId":"cap-7","x":0,"y":0,
        "width":0,"height":0,"screenX":0,"screenY":0})"));
}

TEST(OverlayGeometry, SelectionIsClampedAndPresentOnlyAboveOnePixel) {
    // One pixel in either direction is too little, however long the other side: here 1 × 40.
    EXPECT_EQ(rebuild_selection({10, 10}, {11, 50}, 100, 100), std::nullopt);
    EXPECT_EQ(rebuild_selection({10, 10}, {12, 12}, 100, 100), (Selection{10, 10, 2, 2}));
    // Either direction gives the same rectangle; beyond the edges is clipped.
    EXPECT_EQ(rebuild_selection({80, 90}, {20, 30}, 100, 100), (Selection{20, 30, 60, 60}));
    // Both corners are clipped before the size is taken: x runs from 0 to 100 and y from 50 to
    // 100, which gives 100 × 50. The far limit is the image's size itself, so the last column can
    // be selected.
    EXPECT_EQ(rebuild_selection({-5, 50}, {150, 120}, 100, 100), (Selection{0, 50, 100, 50}));
    // Both corners are clipped to the same point, so nothing remains.
    EXPECT_EQ(rebuild_selection({-30, -30}, {-10, -10}, 100, 100), std::nullopt);
    // The extremes of the signed 16-bit coordinates a mouse message carries, in an image of the
    // largest int size: the sums and differences must not overflow.
    EXPECT_EQ(rebuild_selection({-32768, 0}, {32767, 32767}, 2147483647, 2147483647),
              (Selection{0, 0, 32767, 32767}));
}

TEST(OverlayGeometry, ToolbarPlacementAndClickZones) {
    const int W = 1000, H = 800;
    // Below the selection, left-aligned.
    EXPECT_EQ(snip_toolbar_origin({100, 100, 200, 100}, W, H), (plat::Point{100, 208}));
    // Bottom within 60 px of the image's bottom: above it, 8 px gap.
    EXPECT_EQ(snip_toolbar_origin({100, 600, 200, 141}, W, H), (plat::Point{100, 540}));
    // One row less in height leaves exactly 60, and the toolbar fits below, ending at 748 + 52 =
    // 800.
    EXPECT_EQ(snip_toolbar_origin({100, 600, 200, 140}, W, H), (plat::Point{100, 748}));
    // Top also near the top: row 0.
    EXPECT_EQ(snip_toolbar_origin({100, 30, 200, 760}, W, H), (plat::Point{100, 0}));
    // Near the right edge: flush with it; narrower image than the toolbar: column 0.
    EXPECT_EQ(snip_toolbar_origin({800, 100, 100, 100}, W, H), (plat::Point{752, 208}));
    EXPECT_EQ(snip_toolbar_origin({10, 10, 50, 50}, 200, H), (plat::Point{0, 68}));

    const Selection s{100, 100, 200, 100};  // toolbar at (100, 208)
    // The click zones cover the whole toolbar without holes and are not the drawn buttons: columns
    // 0 to 81, 82 to 163 and 164 to 247. A click into the gap between two buttons (80 to 87)
    // therefore still chooses one of them, and only points outside the toolbar choose none.
    const std::pair<int, std::optional<int>> columns[] = {
        {0, 0},
        {79, 0},
        {80, 0},
        {81, 0},
        {82, 1},
        {87, 1},
        {160, 1},
        {163, 1},
        {164, 2},
        {167, 2},
        {240, 2},
        {247, 2},
        {248, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [column, button] : columns) {
        EXPECT_EQ(snip_toolbar_button_at(s, W, H, 100 + column, 230), button) << column;
    }
    // The toolbar's 52 rows are 208 to 259; the row after the last is outside, as is the one
    // before the first.
    EXPECT_TRUE(snip_toolbar_contains(s, W, H, 100, 259));
    EXPECT_FALSE(snip_toolbar_contains(s, W, H, 100, 260));
    EXPECT_FALSE(snip_toolbar_contains(s, W, H, 100, 207));
}

// Records the labels and marks the centre of each box so that tests can find them.
class FakeLabels final : public LabelDrawer {
  public:
    struct Call {
        plat::Rect box;
        std::string text;
        plat::Rgba color;
    };
    void draw_label(snip_pin::BgraFrame& frame, plat::Rect box, std::string_view text,
                    plat::Rgba color) override {
        calls.push_back({box, std::string(text), color});
        const int cx = box.position.x + box.size.width / 2,
                  cy = box.position.y + box.size.height / 2;
        // A label's box can lie partly or wholly outside a small image. In the 100 × 40 image
        // below, the second box has its centre at (124, 26), and writing there would hit another
        // row or leave the buffer.
        if (cx < frame.width && cy < frame.height) {
            auto* p = frame.bytes.data() + (std::size_t(cy) * frame.width + cx) * 4;
            p[0] = color.b, p[1] = color.g, p[2] = color.r, p[3] = 0;  // text may drop alpha
        }
    }
    // Grows with each frame composed through this object, so a test must count before it composes
    // another.
    std::vector<Call> calls;
};

// One flat colour, with an alpha of 77 so that a frame which copied the source's alpha instead of
// writing 255 would be noticed. The dimmed copy must be built along with the source, as the frame
// takes its outside from it.
SnipOverlayState make_state(int W, int H) {
    SnipOverlayState state;
    state.source = snip_pin::testing::make_image(W, H, [](auto, auto) {
        return Px{255, 128, 1, 77};
    });
    state.dimmed = build_dimmed(state.source);
    return state;
}

// Answers B G R A, the order of the frame, while the images are made in R G B A. The point must
// lie inside the frame.
Px at(const snip_pin::BgraFrame& frame, int x, int y) {
    const auto* p = frame.bytes.data() + (std::size_t(y) * frame.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(OverlayFrame, DimmingIsExactForEveryValueInEveryChannel) {
    // 257 pixels: the vector loop's blocks and a scalar remainder; every value in every channel.
    const auto source = snip_pin::testing::make_image(257, 1, [](std::uint32_t x, std::uint32_t) {
        // Multiplying by an odd number modulo 256 reaches each byte value once, so 7 and 3 give
        // the green and alpha channels the full range in another order than red. Alpha varies to
        // show that it has no influence on the result.
        return Px{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x * 7),
                  static_cast<std::uint8_t>(255 - x), static_cast<std::uint8_t>(x * 3)};
    });
    const auto dimmed = build_dimmed(source);
    // Must hold before the loop, which reads both buffers at the same index.
    ASSERT_EQ(dimmed.size(), source.pixels.size());
    for (std::size_t i = 0; i < dimmed.size(); i += 4) {
        const auto* in = source.pixels.data() + i;
        // Red and blue change places, and the division drops the fraction: 128 becomes 21120 / 255
        // = 82. A rounding version would give 83 and fail here.
        const Px expected{static_cast<std::uint8_t>(in[2] * 165 / 255),
                          static_cast<std::uint8_t>(in[1] * 165 / 255),
                          static_cast<std::uint8_t>(in[0] * 165 / 255), 255};
        ASSERT_EQ((Px{dimmed[i], dimmed[i + 1], dimmed[i + 2], dimmed[i + 3]}), expected) << i / 4;
    }
}

TEST(OverlayFrame, DimsOutsideShowsTheSelectionAndItsBorder) {
    auto state = make_state(400, 300);
    FakeLabels labels;
    auto plain = compose_snip_overlay_frame(state, labels);
    ASSERT_TRUE(plain);
    EXPECT_EQ(at(*plain, 0, 0), (Px{0, 82, 165, 255}));  // (255, 128, 1) dims to (165, 82, 0)

    state.selection = Selection{100, 50, 120, 80};
    state.mode = SnipOverlayMode::Selecting;
    auto frame = compose_snip_overlay_frame(state, labels);
    ASSERT_TRUE(frame);
    const Px border{255, 161, 78, 255};
    // The border is two pixels wide and lies inside the selection: columns 100 and 101 on the
    // left, rows 128 and 129 at the bottom. The first bright pixel is (102, 52), and (99, 50) is
    // already outside and dimmed.
    EXPECT_EQ(at(*frame, 100, 50), border);
    EXPECT_EQ(at(*frame, 101, 51), border);
    EXPECT_EQ(at(*frame, 219, 129), border);
    EXPECT_EQ(at(*frame, 160, 128), border);
    EXPECT_EQ(at(*frame, 102, 52), (Px{1, 128, 255, 255}));  // bright, opaque
    EXPECT_EQ(at(*frame, 99, 50), (Px{0, 82, 165, 255}));
    EXPECT_EQ(at(*frame, 150, 180), (Px{0, 82, 165, 255}));  // no toolbar while selecting
    EXPECT_TRUE(labels.calls.empty());

    state.selection = Selection{10, 10, 3, 2};  // narrower than the two border rings
    // With two rows the outer ring alone covers the whole selection, and the inner one would have
    // no height. Row 11 is the last row, and its three columns must be border.
    for (int x = 10; x < 13; ++x)
        EXPECT_EQ(at(*compose_snip_overlay_frame(state, labels), x, 11), border);
}

TEST(OverlayFrame, SelectedShowsTheToolbarWithOpaqueLabels) {
    auto state = make_state(400, 300);
    state.selection = Selection{100, 50, 120, 80};  // toolbar at (100, 138)
    state.mode = SnipOverlayMode::Selected;
    FakeLabels labels;
    auto frame = compose_snip_overlay_frame(state, labels);
    ASSERT_TRUE(frame);
    // The toolbar covers columns 100 to 347 and rows 138 to 189, so the two corners checked have
    // its background and the next column shows the dimmed image.
    EXPECT_EQ(at(*frame, 100, 138), (Px{240, 240, 240, 255}));  // toolbar margin
    EXPECT_EQ(at(*frame, 347, 189), (Px{240, 240, 240, 255}));
    EXPECT_EQ(at(*frame, 348, 189), (Px{0, 82, 165, 255}));
    // Buttons are 72 × 36, set 8 pixels in from the toolbar's edge and 8 apart, so they start at
    // columns 108, 188 and 268 and the first ends at column 179, row 181.
    EXPECT_EQ(at(*frame, 108, 146), (Px{255, 161, 78, 255}));  // "贴图" button
    EXPECT_EQ(at(*frame, 179, 181), (Px{255, 161, 78, 255}));
    EXPECT_EQ(at(*frame, 180, 146), (Px{240, 240, 240, 255}));  // gap
    EXPECT_EQ(at(*frame, 188, 146), (Px{224, 224, 224, 255}));  // "重选"
    EXPECT_EQ(at(*frame, 268, 181), (Px{224, 224, 224, 255}));  // "取消"
    ASSERT_EQ(labels.calls.size(), 3u);
    EXPECT_EQ(labels.calls[0].text, "贴图");
    EXPECT_EQ(labels.calls[0].box, (plat::Rect{{108, 146}, {72, 36}}));
    EXPECT_EQ(labels.calls[0].color, (plat::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(labels.calls[2].text, "取消");
    EXPECT_EQ(labels.calls[2].box, (plat::Rect{{268, 146}, {72, 36}}));
    EXPECT_EQ(labels.calls[2].color, (plat::Rgba{34, 34, 34, 255}));
    // The label pixel the fake left transparent is opaque again.
    EXPECT_EQ(at(*frame, 144, 164), (Px{255, 255, 255, 255}));

    // An image smaller than the toolbar: the fills are clipped, nothing is written outside.
    auto small = make_state(100, 40);
    small.selection = Selection{0, 0, 50, 20};
    small.mode = SnipOverlayMode::Selected;
    auto clipped = compose_snip_overlay_frame(small, labels);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->bytes.size(), 100u * 40 * 4);
    // There is no room below or above the selection, nor for the full width, so the toolbar starts
    // at (0, 0) and this corner of the image shows its margin.
    EXPECT_EQ(at(*clipped, 99, 0), (Px{240, 240, 240, 255}));
}

// Drives the state machine with messages the way the window system delivers them.
class OverlayMachine : public ::testing::Test {
  protected:
    OverlayMachine() {
        state = make_state(1000, 800);
        state.session_id = "cap-1";
        state.origin = {-1920, 0};
    }
    // The cursor is handed over as a function, so the state machine asks for it only when a
    // message needs it and then gets the value the test set last.
    OverlayReaction send(std::uint32_t id, int x = 0, int y = 0, std::uint64_t wparam = 0) {
        return on_overlay_message(state, {id, wparam, wm::point_lparam(x, y)},
                                  [&] { return cursor; });
    }
    // Passes no source for the cursor, so the handling of a key must not ask for one.
    OverlayReaction key(int vk) {
        return on_overlay_message(state, {wm::kKeyDown, std::uint64_t(vk), 0}, {});
    }
    // Looks only at the last effect: destroying the window has to come after sending the result,
    // and a list with the two swapped does not pass.
    static bool destroys(const OverlayReaction& r) {
        return !r.effects.empty() && std::holds_alternative<effect::Destroy>(r.effects.back());
    }
    // Answers the first result among the effects, or nothing when the message reported none.
    static std::optional<SnipOverlayResult> emitted(const OverlayReaction& r) {
        for (const auto& e : r.effects) {
            if (auto* emit = std::get_if<effect::Emit>(&e))
                return emit->result;
        }
        return std::nullopt;
    }
    // The last move stops halfway, so the finished selection can only be right if the release
    // counts its own position.
    void select(int x0, int y0, int x1, int y1) {
        send(wm::kLButtonDown, x0, y0);
        send(wm::kMouseMove, (x0 + x1) / 2, (y0 + y1) / 2);
        send(wm::kLButtonUp, x1, y1);
    }
    SnipOverlayState state;
    // In screen coordinates, unlike the positions in the messages. Empty stands for a cursor that
    // could not be read.
    std::optional<plat::Point> cursor;
};

TEST_F(OverlayMachine, DragSelectsAndConfirmSendsImageAndScreenRectangle) {
    auto press = send(wm::kLButtonDown, 400, 300);
    EXPECT_EQ(state.mode, SnipOverlayMode::Selecting);
    EXPECT_EQ(press.answer, 0);
    auto move = send(wm::kMouseMove, 200, 100);  // up and to the left
    EXPECT_EQ(state.selection, (Selection{200, 100, 200, 200}));
    // The cursor shape comes first and the redraw second; a drag needs both on each move.
    ASSERT_EQ(move.effects.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<effect::Redraw>(move.effects[1]));
    // No move came to this point before the release, yet the selection reaches it: 400 - 100 = 300
    // wide and 300 - 50 = 250 high.
    send(wm::kLButtonUp, 100, 50);
    EXPECT_EQ(state.mode, SnipOverlayMode::Selected);
    EXPECT_EQ(state.selection, (Selection{100, 50, 300, 250}));
    EXPECT_FALSE(state.drag_anchor);

    // The toolbar sits at (100, 308); its left margin confirms.
    auto confirm = send(wm::kLButtonDown, 101, 310);
    ASSERT_TRUE(destroys(confirm));
    const auto result = emitted(confirm);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, "confirmed");
    EXPECT_EQ(result->session_id, "cap-1");
    EXPECT_EQ(result->width, 300);
    EXPECT_EQ(result->screen_x, -1820);
    EXPECT_EQ(result->screen_y, 50);
}

TEST_F(OverlayMachine, ReselectAdjustAndEnter) {
    select(100, 100, 300, 200);
    // The selection ends at row 200, so the toolbar starts at (100, 208), and column 90 in it
    // belongs to the second button.
    auto reselect = send(wm::kLButtonDown, 100 + 90, 208 + 20);  // "重选"
    EXPECT_FALSE(destroys(reselect));
    EXPECT_EQ(state.mode, SnipOverlayMode::Idle);
    EXPECT_FALSE(state.selection);
    // A new drag replaces the selection; a press outside the toolbar while selected starts over.
    select(500, 500, 600, 560);
    // The toolbar is at (500, 568) now, so this press is outside it. The old selection goes at
    // once, before the pointer has moved.
    send(wm::kLButtonDown, 10, 10);
    EXPECT_EQ(state.mode, SnipOverlayMode::Selecting);
    EXPECT_FALSE(state.selection);
    send(wm::kLButtonUp, 11, 11);  // a 1-pixel drag leaves nothing
    EXPECT_EQ(state.mode, SnipOverlayMode::Idle);
    EXPECT_TRUE(key(wm::kVkReturn).effects.empty());  // Enter without a selection does nothing
    select(20, 20, 22, 22);                           // 2 × 2 is a selection
    EXPECT_EQ(state.mode, SnipOverlayMode::Selected);
    auto enter = key(wm::kVkReturn);
    ASSERT_TRUE(destroys(enter));
    EXPECT_EQ(emitted(enter)->width, 2);
}

TEST_F(OverlayMachine, EscapeRightClickAndCancelButton) {
    select(100, 100, 300, 200);
    EXPECT_TRUE(key('A').effects.empty());  // other keys are swallowed
    EXPECT_EQ(key('A').answer, 0);
    // Escape works in two steps: with a selection it goes back to idle and keeps the window,
    // without one it cancels. The right button does the same below.
    EXPECT_FALSE(destroys(key(wm::kVkEscape)));  // first Escape clears the selection
    EXPECT_EQ(state.mode, SnipOverlayMode::Idle);
    auto escape = key(wm::kVkEscape);
    ASSERT_TRUE(destroys(escape));
    EXPECT_EQ(emitted(escape)->kind, "cancelled");
    EXPECT_EQ(emitted(escape)->session_id, "cap-1");

    select(100, 100, 300, 200);
    EXPECT_FALSE(destroys(send(wm::kRButtonUp, 5, 5)));  // first right click clears
    EXPECT_TRUE(destroys(send(wm::kRButtonUp, 5, 5)));   // second cancels

    select(100, 100, 300, 200);
    // The toolbar is at (100, 208); column 247 and row 51 are its last ones, and even this margin
    // pixel belongs to the third button.
    auto cancel = send(wm::kLButtonDown, 100 + 247, 208 + 51);  // last pixel: "取消"
    ASSERT_TRUE(destroys(cancel));
    EXPECT_EQ(emitted(cancel)->kind, "cancelled");
}

TEST_F(OverlayMachine, CloseFromOutsideCountsAsCancel) {
    auto close = send(wm::kClose);
    ASSERT_TRUE(destroys(close));
    EXPECT_EQ(emitted(close)->kind, "cancelled");
    EXPECT_EQ(close.answer, 0);
    // Messages the overlay does not handle go to the default handling.
    EXPECT_EQ(send(wm::kLButtonDblClk, 1, 1).answer, std::nullopt);
}

TEST_F(OverlayMachine, CursorFollowsTheToolbar) {
    // Expects the cursor to be the first effect; with another kind in front `std::get` throws and
    // the test fails.
    auto shape = [](const OverlayReaction& r) {
        return std::get<effect::SetCursor>(r.effects.front()).shape;
    };
    // Less the origin this is (150, 230) in the image, which lies in the toolbar (rows 208 to 259)
    // once the selection below has been made.
    cursor = plat::Point{-1920 + 150, 230};
    EXPECT_EQ(shape(send(wm::kSetCursor)), plat::CursorShape::cross);  // no toolbar yet
    select(100, 100, 300, 200);
    auto over = send(wm::kSetCursor);
    EXPECT_EQ(shape(over), plat::CursorShape::arrow);
    // A nonzero answer tells the window system that the cursor is set; otherwise the default
    // handling could replace the shape.
    EXPECT_EQ(over.answer, 1);
    // A move is judged by the position in the message, not by the cursor function, which still
    // answers row 230 when the next line moves to row 30 and gets the cross.
    EXPECT_EQ(shape(send(wm::kMouseMove, 150, 230)), plat::CursorShape::arrow);
    EXPECT_EQ(shape(send(wm::kMouseMove, 150, 30)), plat::CursorShape::cross);
    // A right release while dragging clears; later moves only set the cross, the release does
    // nothing.
    send(wm::kLButtonDown, 500, 500);
    send(wm::kMouseMove, 600, 600);
    send(wm::kRButtonUp, 600, 600);
    EXPECT_EQ(state.mode, SnipOverlayMode::Idle);
    // The button is still down as far as the mouse is concerned, but the drag is over, so the
    // single effect is the cursor and nothing is redrawn.
    EXPECT_EQ(send(wm::kMouseMove, 700, 700).effects.size(), 1u);
    EXPECT_TRUE(send(wm::kLButtonUp, 700, 700).effects.empty());
}

}  // namespace
}  // namespace lirn::snip_overlay
