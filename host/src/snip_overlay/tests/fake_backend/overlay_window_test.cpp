/*
 * Drives the overlay from outside, through its commands and the messages of a fake window system,
 * and checks what can be noticed there: the window, its pixels, the cursor and the result events.
 * A test opens an overlay over a synthetic capture, reads its window id out of the slot and feeds
 * that window mouse, key or close messages. The fixture's tests share one app, so the fixture
 * closes whatever a test left open before the next one starts. The last test quits its loop and
 * therefore has an app of its own.
 */
#include "snip_overlay/overlay_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "framework/detail/runtime.hpp"
#include "platform/fake/fake_platform.hpp"
#include "snip_overlay/overlay_commands.hpp"
#include "test_app.hpp"
#include "test_images.hpp"
#include "text/base64.hpp"

namespace lirn::snip_overlay {
namespace {

using ::testing::StartsWith;
using Px = std::array<std::uint8_t, 4>;
namespace wm = plat::wm;
using namespace std::chrono_literals;

// Red holds the column and green the row, so a pixel read back tells where it came from. Both wrap
// at 256: column 300 has red 44.
std::string capture_base64(std::uint32_t w, std::uint32_t h) {
    return lirn::text::encode_base64(snip_pin::testing::encode_png(
        snip_pin::testing::make_image(w, h, [](std::uint32_t x, std::uint32_t y) {
            return Px{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 255};
        })));
}

class OverlayWindow : public ::testing::Test {
  protected:
    OverlayWindow() : t(snip_pin::testing::shared_test_app()) {
        // A monitor left of the primary one: the virtual screen starts at x = -1920.
        t.monitors().set(
            {plat::Monitor{"primary", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1},
             plat::Monitor{"left", {{-1920, 0}, {1920, 1080}}, {{-1920, 0}, {1920, 1080}}, 1}});
        t.mark();
    }
    // A test may end with its overlay open. The app and the slot outlive it, so the window is
    // closed here and the loop gets a turn before the next test.
    ~OverlayWindow() override {
        close_snip_overlay(*t.platform);
        t.loop().step();
    }
    // The command has to reach the main thread through the loop, so it is called from a worker and
    // not from the test's own thread.
    fw::Result<fw::Json> start(fw::Json args) {
        return snip_pin::testing::run_on_worker(
            t, [&] { return snip_overlay_start(t.app, args, main_window()); });
    }
    // The width and height arguments stay 3840 and 2160 whatever the capture measures, so a window
    // that took its size from them would show up in the bounds checks.
    plat::WindowId open(std::string session = "cap-1", std::uint32_t w = 640,
                        std::uint32_t h = 480) {
        auto answer = start({{"args",
                              {{"sessionId", session},
                               {"imageBase64", capture_base64(w, h)},
                               {"width", 3840},
                               {"height", 2160}}}});
        EXPECT_TRUE(answer) << answer.error();
        EXPECT_TRUE(answer->is_null());
        return current();
    }
    // Takes the slot's mutex for the read and answers 0 when no overlay is open. A test that needs
    // the id after a close must keep it from before.
    plat::WindowId current() {
        auto& slot = snip_overlay_slot();
        std::lock_guard lock(slot.mutex);
        return slot.state ? slot.state->hwnd : 0;
    }
    // The target is looked up again for each message, so it goes to whatever overlay is open at
    // that moment. Coordinates count from the window's corner; a key message carries its key in
    // `wparam` and leaves them at zero.
    void send(std::uint32_t id, int x = 0, int y = 0, std::uint64_t wparam = 0) {
        t.popups().send(current(), {id, wparam, wm::point_lparam(x, y)});
    }
    void drag(int x0, int y0, int x1, int y1) {
        send(wm::kLButtonDown, x0, y0);
        send(wm::kMouseMove, x1, y1);
        send(wm::kLButtonUp, x1, y1);
    }
    const plat::fake::FakePopup& popup(plat::WindowId w) { return *t.popups().find(w); }
    // Rows lie one after another, four bytes a pixel, blue first. In a window 640 wide, (100, 50)
    // starts at byte (50 * 640 + 100) * 4 = 128400. The point must lie inside the window, as
    // nothing here checks it.
    Px pixel(plat::WindowId w, int x, int y) {
        const auto& p = popup(w);
        const auto* b = p.content.data() + (std::size_t(y) * p.bounds.size.width + x) * 4;
        return {b[0], b[1], b[2], b[3]};
    }
    std::vector<nlohmann::json> results() { return t.payloads("snip-overlay-native-result"); }
    fw::WebviewWindow main_window() { return t.app.get_webview_window("main").value(); }
    // The page of "main" stages `bytes` as its bridge script does; answers the response.
    plat::SchemeResponse stage(std::vector<std::uint8_t> bytes, std::string token) {
        auto answer =
            t.platform->webviews().post("lirn://localhost/__lirn/stage", main_window().native_id(),
                                        {{"x-lirn-token", std::move(token)}}, bytes);
        EXPECT_TRUE(answer) << answer.error();
        return answer ? *answer : plat::SchemeResponse{};
    }
    std::string token() { return t.app.runtime()->record_by_label("main")->token; }

    snip_pin::testing::TestApp& t;
};

TEST_F(OverlayWindow, OpensOverTheVirtualScreenWithTheImagesSize) {
    const auto w = open();
    const auto& p = popup(w);
    EXPECT_EQ(p.spec.kind, plat::PopupKind::overlay);
    EXPECT_EQ(p.spec.class_name, "LirnSnipOverlayWindow");
    EXPECT_EQ(p.spec.title, "Lirn 截图");
    EXPECT_EQ(p.bounds, (plat::Rect{{-1920, 0}, {640, 480}}));  // not the arguments' 3840 × 2160
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.activated);
    EXPECT_EQ(p.cursor, plat::CursorShape::cross);
    EXPECT_EQ(pixel(w, 100, 50), (Px{129, 32, 64, 255}));  // (100, 50, 200) dimmed, B G R
}

TEST_F(OverlayWindow, SelectAdjustAndConfirmReportTheRectangle) {
    const auto w = open("cap-9");
    // Dragged up and to the left, yet the selection is (100, 50) with size 200 × 150. The pixel
    // checked lies well inside, clear of the border, and shows the capture's own values in B G R
    // order.
    drag(300, 200, 100, 50);
    EXPECT_EQ(pixel(w, 150, 100), (Px{200, 100, 150, 255}));  // bright inside
    // The drag ended at (100, 50), while the toolbar lies below the selection from row 208, so the
    // pointer is not over it.
    EXPECT_EQ(popup(w).cursor, plat::CursorShape::cross);
    // Adjust: a second drag replaces the selection.
    drag(100, 50, 400, 250);
    const auto labels = t.platform->text().calls();
    // The labels are drawn in button order, so the last text of the latest frame is that of the
    // third button.
    EXPECT_EQ(labels.back().text, "取消");
    send(wm::kMouseMove, 120, 270);  // over the toolbar at (100, 258)
    EXPECT_EQ(popup(w).cursor, plat::CursorShape::arrow);
    send(wm::kLButtonDown, 120, 270);  // "贴图"
    EXPECT_FALSE(t.popups().exists(w));
    EXPECT_EQ(current(), 0u);
    const auto got = results();
    ASSERT_EQ(got.size(), 1u);
    // The first four numbers are relative to the image; the screen position adds the window's
    // corner: 100 - 1920 = -1820 and 50 + 0 = 50.
    EXPECT_EQ(got[0], nlohmann::json::parse(R"({"kind":"confirmed","sessionId":"cap-9","x":100,
        "y":50,"width":300,"height":200,"screenX":-1820,"screenY":50})"));
}

TEST_F(OverlayWindow, ReselectThenCancelButtonEscapeAndOutsideClose) {
    open("cap-2");
    drag(10, 10, 110, 60);            // toolbar at (10, 68)
    // Column 90 of the toolbar falls to the second button. It drops the selection and keeps the
    // window, so another drag is needed before the toolbar can be clicked again.
    send(wm::kLButtonDown, 100, 80);  // "重选"
    EXPECT_TRUE(t.popups().exists(current()));
    drag(10, 10, 110, 60);
    send(wm::kLButtonDown, 250, 80);  // "取消"
    EXPECT_EQ(current(), 0u);
    open("cap-3");
    send(wm::kKeyDown, 0, 0, wm::kVkEscape);  // Escape without a selection cancels
    open("cap-4");
    // Kept now because the slot is empty after the close, and the check below still needs the id.
    const auto w = current();
    EXPECT_EQ(t.popups().send(w, {wm::kClose, 0, 0}), 0);  // closed from outside
    EXPECT_FALSE(t.popups().exists(w));
    std::vector<std::string> sessions;
    // Three overlays ended in three ways, and each must have sent one event under its own session
    // id, in the order they were closed.
    for (const auto& r : results()) {
        EXPECT_EQ(r["kind"], "cancelled");
        EXPECT_EQ(r["width"], 0);
        sessions.push_back(r["sessionId"]);
    }
    EXPECT_THAT(sessions, ::testing::ElementsAre("cap-2", "cap-3", "cap-4"));
}

TEST_F(OverlayWindow, ANewStartReplacesTheOpenOverlayAndCancelClosesWithoutAnEvent) {
    const auto first = open("old");
    const auto second = open("new");
    EXPECT_FALSE(t.popups().exists(first));
    EXPECT_TRUE(t.popups().exists(second));
    auto cancelled =
        snip_pin::testing::run_on_worker(t, [&] { return snip_overlay_cancel(t.app); });
    ASSERT_TRUE(cancelled);
    // Gives the loop a turn before the window is looked for, so that work the command left on it
    // can run.
    t.loop().step();
    EXPECT_FALSE(t.popups().exists(second));
    // Cancelling with nothing open succeeds too, so a caller need not know whether the overlay is
    // still there.
    EXPECT_TRUE(snip_pin::testing::run_on_worker(t, [&] { return snip_overlay_cancel(t.app); }));
    EXPECT_TRUE(results().empty());
}

TEST_F(OverlayWindow, FailuresAnswerTheirTexts) {
    const auto open_before = open("kept");
    // The arguments may also come as an array, in the order session id, image, width, height. `@`
    // is not in the base64 alphabet, so this fails before there are bytes to decode as a picture.
    auto bad = start({{"args", {"s", "data:image/png;base64,@@@@", 1, 1}}});
    EXPECT_THAT(bad.error(), StartsWith("截图 base64 无效: "));
    EXPECT_FALSE(t.popups().exists(open_before));  // the open overlay was closed all the same
    // Valid base64 this time, but its three bytes are no complete picture, so the failure comes
    // one step later and has another text.
    auto gif =
        start({{"args",
                {"s", lirn::text::encode_base64(std::vector<std::uint8_t>{'G', 'I', 'F'}), 1, 1}}});
    EXPECT_THAT(gif.error(), StartsWith("解码截图失败: "));
    // The complaint names the field that was wrong.
    EXPECT_EQ(
        start({{"args", {{"sessionId", 5}, {"imageBase64", ""}, {"width", 1}, {"height", 1}}}})
            .error(),
        "invalid args `args` for command `snip_overlay_start`: invalid type: integer `5`, "
        "expected a string (field `sessionId`)");
    EXPECT_EQ(start({{"args", {"s", "", 1.5, 1}}}).error(),
              "invalid args `args` for command `snip_overlay_start`: invalid type: floating point "
              "`1.5`, expected an unsigned 32-bit integer (field `width`)");
    EXPECT_EQ(start(fw::Json::object()).error(),
              "invalid args `args` for command `snip_overlay_start`: command snip_overlay_start "
              "missing required key args");
    // A JPEG behind the PNG prefix is accepted: the data tells the format.
    auto jpeg = lirn::text::encode_base64(
        snip_pin::testing::encode_jpeg(snip_pin::testing::make_image(32, 16, [](auto, auto) {
            return Px{9, 9, 9, 255};
        })));
    EXPECT_TRUE(start({{"args", {"s", "data:image/png;base64," + jpeg, 0, 0}}}));
    EXPECT_EQ(popup(current()).bounds.size, (plat::Size{32, 16}));
    EXPECT_TRUE(results().empty());
}

TEST_F(OverlayWindow, OpensOverBytesThePageStagedAndTakesThemOnce) {
    const auto png = snip_pin::testing::encode_png(
        snip_pin::testing::make_image(320, 200, [](std::uint32_t, std::uint32_t) {
            return Px{10, 20, 30, 255};
        }));
    // The page proves itself by its window's token; with another one the bytes are refused.
    EXPECT_EQ(stage(png, "not the token").status, 403);
    const auto staged = stage(png, token());
    ASSERT_EQ(staged.status, 200);
    // The answer's body is the reference under which a start finds the staged bytes.
    const std::string ref(staged.body.begin(), staged.body.end());
    const fw::Json args{{"args",
                         {{"sessionId", "cap-s"},
                          {"imageBase64", ""},
                          {"width", 320},
                          {"height", 200},
                          {"imageRef", ref}}}};
    ASSERT_TRUE(start(args));
    EXPECT_EQ(popup(current()).bounds.size, (plat::Size{320, 200}));
    EXPECT_EQ(pixel(current(), 5, 5), (Px{30 * 165 / 255, 20 * 165 / 255, 10 * 165 / 255, 255}));
    // The first start took the bytes out, so the same reference finds nothing the second time.
    EXPECT_EQ(start(args).error(), kStagedImageMissing);
    // Base64, when given, is what the overlay shows, as for every caller without staging.
    auto both = args;
    both["args"]["imageBase64"] = capture_base64(64, 48);
    ASSERT_TRUE(start(both));
    EXPECT_EQ(popup(current()).bounds.size, (plat::Size{64, 48}));
    EXPECT_TRUE(results().empty());
}

TEST_F(OverlayWindow, AFirstFrameThatCannotBeShownLeavesAHiddenWindowForTheNextOpening) {
    // Only the next push of a frame fails, so the later opening in this test can draw normally.
    t.popups().fail_next_content("no drawable");
    auto failed = start({{"args", {"s", capture_base64(64, 48), 64, 48}}});
    EXPECT_EQ(failed.error(), "UpdateLayeredWindow 失败: no drawable");
    // The window exists before its first frame is pushed, and the failure leaves it in the slot.
    // It stays invisible, and the next opening finds and destroys it there.
    const auto hidden = current();
    ASSERT_NE(hidden, 0u);
    EXPECT_FALSE(popup(hidden).visible);
    open("next");
    EXPECT_FALSE(t.popups().exists(hidden));
    EXPECT_TRUE(results().empty());
}

TEST(OverlayCommands, AnUnreachableMainThreadAnswersItsError) {
    snip_pin::testing::TestApp t({});
    // A loop that has quit cannot be used again, so this test builds its own app instead of
    // spoiling the shared one. Both commands must answer an error rather than wait for a main
    // thread that will not respond.
    t.loop().quit(0);
    fw::Json args{{"args", {"s", "", 1, 1}}};
    auto caller = t.app.get_webview_window("main");
    ASSERT_TRUE(caller);
    EXPECT_THAT(snip_overlay_start(t.app, args, *caller).error(), StartsWith("无法切换到主线程: "));
    EXPECT_THAT(snip_overlay_cancel(t.app).error(), StartsWith("无法切换到主线程: "));
}

}  // namespace
}  // namespace lirn::snip_overlay
