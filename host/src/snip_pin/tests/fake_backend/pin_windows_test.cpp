/*
 * Drives pins from the command to the closed report on a fake platform, with no real display. A
 * command runs on a worker thread and has its window work done on the main loop; the tests then
 * send window messages, move a fake cursor and advance a fake clock, and read back the popup's
 * bounds, pixels and timers and the snip-pin-action payloads. The fixture's tests share one app
 * and one pin registry, so each must leave no pin behind.
 */
#include "snip_pin/pin_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "platform/fake/clipboard.hpp"
#include "snip_pin/pin_commands.hpp"
#include "snip_pin/pin_proc.hpp"
#include "test_app.hpp"
#include "test_images.hpp"
#include "text/base64.hpp"

namespace lirn::snip_pin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Px = std::array<std::uint8_t, 4>;
namespace wm = plat::wm;
using namespace std::chrono_literals;

// The colour is given as R, G, B, A. Its default has three different colour values, so a swapped
// channel shows up when a window's pixel is read back.
std::string png_base64(std::uint32_t w, std::uint32_t h, Px color = {10, 200, 30, 255}) {
    return text::encode_base64(snip_pin::testing::encode_png(
        snip_pin::testing::make_image(w, h, [&](auto, auto) { return color; })));
}

// The shared app outlives the single test, so counts and ids here are compared with a value taken
// beforehand, not with fixed numbers.
class PinWindows : public ::testing::Test {
  protected:
    PinWindows() : t(snip_pin::testing::shared_test_app()) { t.mark(); }
    ~PinWindows() override {
        // A pin left open would stay in the registry and break a later test that counts pins. The
        // loop step then gives work still queued its turn before the next test starts.
        close_all_snip_pins(*t.platform);
        t.loop().step();
    }

    // snip_pin_show waits for the main thread to do its work. Called straight from the test thread
    // it would block the very loop it waits for, hence the worker.
    fw::Result<fw::Json> show(fw::Json args) {
        return snip_pin::testing::run_on_worker(t, [&] { return snip_pin_show(t.app, args); });
    }
    // Position and size are those of the snip, not of the window: the window comes out 12 px
    // further left and up, and 24 px larger each way. Returns the window, looked up by the pin id
    // that the command answers.
    plat::WindowId show_pin(int x, int y, std::uint32_t w = 200, std::uint32_t h = 100,
                            std::string session = "sess") {
        auto id = show({{"args",
                         {{"sessionId", session},
                          {"pngBase64", png_base64(w, h)},
                          {"screenX", x},
                          {"screenY", y},
                          {"width", w},
                          {"height", h}}}});
        EXPECT_TRUE(id) << id.error();
        return window_of(id->get<std::uint64_t>());
    }
    plat::WindowId window_of(std::uint64_t pin_id) {
        auto& registry = snip_pin::registry();
        // The registry is guarded by its mutex, so the search holds it from the first entry to the
        // return. It is keyed by window, so finding a pin id means going through the entries; 0
        // means no pin has it.
        std::lock_guard lock(registry.mutex);
        for (const auto& [window, pin] : registry.pins) {
            if (pin.pin_id == pin_id)
                return window;
        }
        return 0;
    }
    // The window must still exist, since the result of find is dereferenced unchecked. For a
    // window that may be closed, ask exists instead.
    const plat::fake::FakePopup& popup(plat::WindowId w) { return *t.popups().find(w); }
    std::optional<std::int64_t> send(plat::WindowId w, std::uint32_t id, std::uint64_t wparam = 0,
                                     std::int64_t lparam = 0) {
        return t.popups().send(w, {id, wparam, lparam});
    }
    // Coordinates count from the window's corner, margin included, so the snip starts at (12, 12).
    // A row is the window's width times 4 bytes, and the bytes come back as B, G, R, A with the
    // colour premultiplied by alpha.
    Px pixel(plat::WindowId w, int x, int y) {
        const auto& p = popup(w);
        const auto* b = p.content.data() + (std::size_t(y) * p.bounds.size.width + x) * 4;
        return {b[0], b[1], b[2], b[3]};
    }
    // A payload is handed out once: the menu test reads four, and its next read, after a failed
    // copy, is empty. Keep the result in a variable when it is needed twice.
    std::vector<nlohmann::json> actions() { return t.payloads("snip-pin-action"); }

    snip_pin::testing::TestApp& t;
};

TEST_F(PinWindows, ShowCreatesATopmostPinTwelvePixelsOutsideTheSnip) {
    const auto before = registry().next_pin_id.load();
    auto id = show({{"args", {"s-1", png_base64(300, 200), 100, 50, 10, 10}}});  // array form
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(id->get<std::uint64_t>(), before);
    const auto w = window_of(before);
    // The snip at (100, 50) gets a 12 px margin on all sides: the corner goes to (88, 38), and 300
    // × 200 grows to 324 × 224.
    const auto& p = popup(w);
    EXPECT_EQ(p.spec.kind, plat::PopupKind::pin);
    EXPECT_EQ(p.spec.class_name, "LirnSnipPinWindow");
    EXPECT_EQ(p.spec.title, "Lirn 贴图");
    // The picture's size counts, not the arguments' 10 × 10.
    EXPECT_EQ(p.bounds, (plat::Rect{{88, 38}, {324, 224}}));
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.activated);
    EXPECT_EQ(pixel(w, 50, 50), (Px{30, 200, 10, 255}));   // the snip, B, G, R
    // The border lies on the outermost pixels of the snip. With alpha 220 a full 255 of blue is
    // stored as 220.
    EXPECT_EQ(pixel(w, 12, 12), (Px{220, 145, 79, 220}));  // blue border, premultiplied
    EXPECT_EQ(pixel(w, 0, 0), (Px{0, 0, 0, 0}));

    // A second pin: the first turns grey, the new one is blue and on top.
    const auto second = show_pin(-500, 400);
    EXPECT_EQ(popup(second).bounds.position, (plat::Point{-512, 388}));
    EXPECT_GT(popup(second).raised, popup(w).raised);
    // The first window is read again without having been sent anything: creating the second pin
    // must itself redraw the one that loses the active look.
    EXPECT_EQ(pixel(w, 12, 12), (Px{65, 65, 65, 140}));
    EXPECT_EQ(pixel(second, 12, 12), (Px{220, 145, 79, 220}));
    EXPECT_FALSE(popup(second).activated);
}

TEST_F(PinWindows, BadInputAnswersItsErrorAndCreatesNothing) {
    const auto before = t.popups().ids().size();
    // The two error beginnings tell which stage refused. The jpg prefix, the space after the comma
    // and the cut-off last character fail as base64. The GIF signature and the blank text get
    // through that stage, the latter as zero bytes, and fail as a picture.
    const std::pair<std::string, std::string> cases[] = {
        {"data:image/jpg;base64," + png_base64(4, 4), "png base64 无效: "},
        {"data:image/png;base64, " + png_base64(4, 4), "png base64 无效: "},
        {png_base64(4, 4).substr(0, png_base64(4, 4).size() - 1), "png base64 无效: "},
        {text::encode_base64(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'}),
         "解码 PNG 失败: "},
        {"  \n", "解码 PNG 失败: "},
    };
    for (const auto& [text, error] : cases) {
        auto id = show({{"args", {"s", text, 0, 0, 1, 1}}});
        ASSERT_FALSE(id) << text;
        EXPECT_THAT(id.error(), StartsWith(error)) << text;
    }
    // The picture text is empty as well, but the arguments are checked first, so the negative
    // width is what gets reported.
    auto bad_args = show({{"args", {"s", "", 0, 0, -1, 1}}});
    EXPECT_EQ(bad_args.error(),
              "invalid args `args` for command `snip_pin_show`: invalid value: integer `-1`, "
              "expected an unsigned 32-bit integer (field `width`)");
    EXPECT_EQ(show(fw::Json::object()).error(),
              "invalid args `args` for command `snip_pin_show`: command snip_pin_show missing "
              "required key args");
    // None of the refused calls may leave a window behind, not even a hidden one.
    EXPECT_EQ(t.popups().ids().size(), before);

    // Accepted forms: white space around, the PNG prefix, a JPEG.
    auto jpeg = text::encode_base64(
        snip_pin::testing::encode_jpeg(snip_pin::testing::make_image(8, 8, [](auto, auto) {
            return Px{1, 2, 3, 255};
        })));
    EXPECT_TRUE(show({{"args", {"s", "\n " + jpeg + " \t", 0, 0, 1, 1}}}));
    EXPECT_TRUE(show({{"args", {"s", "data:image/png;base64," + png_base64(2, 2), 0, 0, 1, 1}}}));
}

TEST_F(PinWindows, AFailedWindowCreationUsesUpItsId) {
    const auto first = show({{"args", {"s", png_base64(2, 2), 0, 0, 1, 1}}})->get<std::uint64_t>();
    t.popups().fail_next_create("no display");
    // The id is taken before the window is created and is not given back: if the first pin got 7,
    // the failed one used 8 and the next gets 9.
    auto failed = show({{"args", {"s", png_base64(2, 2), 0, 0, 1, 1}}});
    EXPECT_EQ(failed.error(), "CreateWindowExW 失败: no display");
    const auto next = show({{"args", {"s", png_base64(2, 2), 0, 0, 1, 1}}})->get<std::uint64_t>();
    EXPECT_EQ(next, first + 2);
}

TEST_F(PinWindows, AFirstFrameThatCannotBeShownFailsTheCreationButTheWindowStaysAccountedFor) {
    t.popups().fail_next_content("no drawable");
    auto failed = show({{"args", {"hidden-one", png_base64(4, 4), 0, 0, 1, 1}}});
    EXPECT_EQ(failed.error(), "UpdateLayeredWindow 失败: no drawable");
    // The command failed, yet the window exists and stays registered, hidden. Dropping it from the
    // registry here would leave a window that nothing closes.
    ASSERT_EQ(registry().pins.size(), 1u);
    const auto w = registry().pins.begin()->first;
    EXPECT_FALSE(popup(w).visible);
    close_all_snip_pins(*t.platform);  // the quit still closes it, and reports it
    EXPECT_FALSE(t.popups().exists(w));
    ASSERT_EQ(actions().size(), 1u);
}

TEST_F(PinWindows, DragFollowsTheCursorUntilTheButtonIsUp) {
    // The window's corner is at (488, 288), so the cursor at (493, 293) below is 5 px inside it,
    // in line with the message's point.
    const auto w = show_pin(500, 300);
    auto& input = t.input();
    input.set_cursor({493, 293});
    input.set_button(plat::MouseButton::left, true);
    send(w, wm::kLButtonDown, 0, wm::point_lparam(5, 5));  // 5 px inside the frame's corner
    EXPECT_THAT(t.popups().timers(w), ElementsAre(kDragTimer));
    // No mouse-move message is sent: the drag timer reads the cursor itself. The 5 px grip is
    // kept, so (1000, 700) puts the corner at (995, 695).
    input.set_cursor({1000, 700});
    t.loop().advance(8ms);
    EXPECT_EQ(popup(w).bounds.position, (plat::Point{995, 695}));
    // Counted after the first move, so that a frame drawn when the drag began does not disturb the
    // comparison.
    const int frames = popup(w).frames;
    input.set_cursor({1010, 720});
    t.loop().advance(8ms);
    EXPECT_EQ(popup(w).bounds.position, (plat::Point{1005, 715}));
    EXPECT_EQ(popup(w).frames, frames);                // moved, not redrawn
    // No button-up message is sent either; the next tick has to notice the release from the
    // button's state, stop the timer and redraw.
    input.set_button(plat::MouseButton::left, false);  // released elsewhere
    t.loop().advance(8ms);
    EXPECT_TRUE(t.popups().timers(w).empty());
    EXPECT_EQ(popup(w).frames, frames + 1);  // the full-quality frame at the final place
    EXPECT_EQ(popup(w).bounds.position, (plat::Point{1005, 715}));
}

TEST_F(PinWindows, WheelShowsTheRoughFrameAtOnceAndTheFullOneAfterNinetyMs) {
    // The window grows around its centre. The snip's centre is (1100, 550); at 240 × 120 with the
    // margin the window is 264 × 144, so its corner goes to (1100 - 132, 550 - 72) = (968, 478).
    const auto w = show_pin(1000, 500);
    send(w, wm::kMouseWheel, wm::wheel_wparam(120));
    send(w, wm::kMouseWheel, wm::wheel_wparam(120));  // 1.2: 240 × 120
    t.loop().step();
    EXPECT_EQ(popup(w).bounds, (plat::Rect{{968, 478}, {264, 144}}));
    EXPECT_EQ(pixel(w, 5, 5), (Px{0, 0, 0, 0}));  // the rough frame has no glow
    // Column 11 is the last one of the margin, right beside the snip, where the glow shows. One
    // millisecond before the delay ends it must still be empty.
    t.loop().advance(89ms);
    EXPECT_EQ(pixel(w, 11, 50)[3], 0);
    t.loop().advance(1ms);
    EXPECT_EQ(pixel(w, 11, 50)[3], 143);  // the full frame's glow
    EXPECT_TRUE(t.popups().timers(w).empty());
}

TEST_F(PinWindows, MenuChoicesAreReportedWithThePin) {
    const auto w = show_pin(100, 100, 3, 2, "sess-menu");
    send(w, wm::kRButtonUp, 0, wm::point_lparam(20, 15));
    ASSERT_TRUE(popup(w).menu);
    // The message's point is relative to the window, the menu's to the screen: the corner (88, 88)
    // plus (20, 15) gives (108, 103).
    EXPECT_EQ(popup(w).menu_at, (plat::Point{108, 103}));
    EXPECT_EQ(popup(w).menu->size(), 6u);

    t.popups().choose_menu(w, kMenuCopy);
    t.loop().step();
    const auto& clip = t.platform->clipboard().image();
    ASSERT_TRUE(clip);
    // The copy has the snip's own 3 × 2 size, without margin or border.
    EXPECT_EQ(clip->width, 3u);
    EXPECT_EQ(clip->height, 2u);
    // The last value, 0, stands for a menu closed without a choice. It must report nothing, so the
    // five choices so far give four actions.
    for (auto command : {kMenuSave, kMenuImport, kMenuNotebook, 0u}) {
        t.popups().choose_menu(w, command);
        t.loop().step();
    }
    const auto got = actions();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0]["action"], "copied");
    EXPECT_EQ(got[1]["action"], "save");
    EXPECT_EQ(got[2]["action"], "import");
    EXPECT_EQ(got[3]["action"], "notebook");
    EXPECT_EQ(got[3]["sessionId"], "sess-menu");
    EXPECT_EQ(got[3]["width"], 3);
    EXPECT_EQ(got[3]["height"], 2);
    // The report carries the very text the pin was made from, which works as a comparison because
    // the same picture encodes to the same text.
    EXPECT_EQ(got[3]["pngBase64"], png_base64(3, 2));
    EXPECT_TRUE(got[3]["pinId"].is_number_unsigned());

    // A failed copy is only logged: no "copied".
    t.platform->clipboard().fail_next_write("busy");
    t.popups().choose_menu(w, kMenuCopy);
    t.loop().step();
    EXPECT_TRUE(actions().empty());
    t.popups().choose_menu(w, kMenuClose);
    t.loop().step();
    EXPECT_FALSE(t.popups().exists(w));
    EXPECT_EQ(actions()[0]["action"], "closed");
}

TEST_F(PinWindows, EveryWayAPinEndsReportsClosedOnce) {
    const auto a = show_pin(0, 0, 4, 4, "a");
    const auto b = show_pin(10, 0, 4, 4, "b");
    const auto c = show_pin(20, 0, 4, 4, "c");
    const auto d = show_pin(30, 0, 4, 4, "d");
    const auto e = show_pin(40, 0, 4, 4, "e");
    // Three ways to end: the Escape key for a, the window manager's close for b, and the close-all
    // command for c, d and e.
    send(a, wm::kKeyDown, wm::kVkEscape);
    send(b, wm::kClose);  // the window manager's close: the default handling destroys
    EXPECT_FALSE(t.popups().exists(b));
    auto closed = snip_pin::testing::run_on_worker(t, [&] { return snip_pin_close_all(t.app); });
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->is_null());
    t.loop().step();
    std::vector<std::string> sessions;
    for (const auto& p : actions()) {
        EXPECT_EQ(p["action"], "closed");
        sessions.push_back(p["sessionId"]);
    }
    // Exactly five entries in no fixed order: a pin reported twice, or not at all, fails here.
    EXPECT_THAT(sessions, ::testing::UnorderedElementsAre("a", "b", "c", "d", "e"));
    EXPECT_TRUE(registry().pins.empty());
    for (auto w : {c, d, e})
        EXPECT_FALSE(t.popups().exists(w));
}

TEST_F(PinWindows, HidingForACaptureHidesEveryPinAndShowsThemBackUnactivated) {
    const auto a = show_pin(0, 0);
    auto hidden = snip_pin::testing::run_on_worker(t, [&] {
        return snip_pin_set_hidden_for_capture(t.app, fw::Json{{"hidden", true}});
    });
    ASSERT_TRUE(hidden);
    t.loop().step();
    EXPECT_FALSE(popup(a).visible);
    // Hiding acts on the pins present at that moment. It is not a lasting state that a later pin
    // would inherit.
    const auto b = show_pin(50, 50);  // a new pin is shown all the same
    EXPECT_TRUE(popup(b).visible);
    ASSERT_TRUE(snip_pin::testing::run_on_worker(t, [&] {
        return snip_pin_set_hidden_for_capture(t.app, fw::Json{{"hidden", false}});
    }));
    t.loop().step();
    EXPECT_TRUE(popup(a).visible);
    EXPECT_FALSE(popup(a).activated);
    // This call needs no worker: the text "true" is refused as an argument, since only a JSON
    // boolean will do.
    EXPECT_THAT(snip_pin_set_hidden_for_capture(t.app, fw::Json{{"hidden", "true"}}).error(),
                StartsWith("invalid args `hidden` for command `snip_pin_set_hidden_for_capture`"));
}

TEST(PinCommands, AnUnreachableMainThreadAndDroppedWorkAnswerTheirErrors) {
    // This test has an app of its own, because it quits the loop, which would leave the shared app
    // useless for other tests.
    snip_pin::testing::TestApp t({});
    // Work queued but dropped when the loop stops: the waiting command wakes.
    fw::Json args{{"args", {"s", png_base64(2, 2), 0, 0, 1, 1}}};
    std::optional<fw::Result<fw::Json>> answer;
    std::thread worker([&] { answer = snip_pin_show(t.app, args); });
    // Waits until the worker's task is queued, without running it. Quitting earlier would let the
    // worker find the loop already gone and get the other error, the one tested further down.
    ASSERT_TRUE(t.loop().wait_for_task(5s));
    t.loop().quit(0);
    // The join comes before the answer is read, so the two threads do not touch it at the same
    // time.
    worker.join();
    EXPECT_EQ(answer->error(), "receiving on a closed channel");
    // After that, nothing reaches the main thread.
    EXPECT_THAT(snip_pin_show(t.app, args).error(), StartsWith("无法切换到主线程: "));
    EXPECT_THAT(snip_pin_close_all(t.app).error(), StartsWith("无法切换到主线程: "));
}

}  // namespace
}  // namespace lirn::snip_pin
