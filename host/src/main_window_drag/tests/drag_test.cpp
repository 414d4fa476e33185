/*
 * Exercises the caption geometry, the drag loops and the commands against a fake platform, with no
 * real time or threads. The scripted pacer advances its clock at each wait and then runs a
 * callback, which is where a test moves the cursor, releases the button or cancels between two
 * steps. The fixture's private host records thread bodies instead of running them, so the command
 * tests check what would be started, while the loop tests call the loops directly.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "framework/tests/fake_app.hpp"
#include "main_window_drag/caption_zone.hpp"
#include "main_window_drag/drag_commands.hpp"
#include "main_window_drag/drag_loops.hpp"
#include "platform/fmt.hpp"

namespace lirn::main_window_drag {
namespace {

using plat::Point;
using plat::fake::DesktopWindows;

// A clock that advances only by the waits, and runs the test's script at each wait (the user
// moving the cursor between two steps).
class ScriptedPacer final : public Pacer {
  public:
    std::chrono::steady_clock::time_point now() const override { return now_; }
    // The callback gets a count starting at 1, after the clock has advanced. The count runs on
    // across loops, so a test that reuses the pacer with a numbered script must set `waits` back
    // to 0.
    void wait(std::chrono::milliseconds duration) override {
        now_ += duration;
        ++waits;
        if (on_wait) {
            on_wait(waits);
        }
    }
    std::function<void(int)> on_wait;
    int waits = 0;

  private:
    std::chrono::steady_clock::time_point now_{};
};

struct DragFixture : ::testing::Test {
    fw::testing::FakeApp f;
    MainWindowDragState state;
    ScriptedPacer pacer;
    // Thread bodies are stored and not called. That matters for the watcher, whose loop never
    // returns.
    std::deque<std::pair<std::string, std::function<void()>>> started;
    std::string refuse_threads;  // non-empty: the next thread start fails with this text
    DragHost host{state, pacer,
                  [this](std::string_view name, std::function<void()> body, std::string& error) {
                      if (!refuse_threads.empty()) {
                          // The exchange clears the text, so one refusal is followed by normal
                          // starts and a retry can be tested.
                          error = std::exchange(refuse_threads, "");
                          return false;
                      }
                      started.emplace_back(std::string(name), std::move(body));
                      return true;
                  }};
    plat::fake::Input& input() { return f.platform->input(); }
    DesktopWindows& desktop() { return f.platform->desktop_windows(); }
    DragEnv env() { return DragEnv{input(), desktop(), pacer, state}; }

    static constexpr plat::NativeWindow kWindow = 0x900;

    void SetUp() override {
        fw::Builder builder;
        ASSERT_TRUE(f.build(builder, fw::testing::fake_manifest({})));
        reset();
    }
    // Puts back the window and the mode only; recorded moves and the drag token carry over.
    void reset() {
        desktop().set_window(kWindow, {{{100, 50}, {1120, 700}}});
        state.main_hwnd = kWindow;
        state.custom_drag_enabled = true;
    }

    // The user holds the left button at `from` and then moves through `path`, one point per step.
    void drag_through(Point from, std::vector<Point> path) {
        input().set_cursor(from);
        input().set_button(plat::MouseButton::left, true);
        // Step n ends by setting `path[n - 1]`, and the wait after the last point releases the
        // button. A path of three points therefore gives four steps, the first of them at `from`.
        // The path is copied because the callback outlives this call.
        pacer.on_wait = [this, path](int n) {
            if (n <= static_cast<int>(path.size())) {
                input().set_cursor(path[n - 1]);
            } else {
                input().set_button(plat::MouseButton::left, false);
            }
        };
    }
};

// 72 DPI gives the same values as 96. At 120 DPI the measures grow by a quarter: 36 becomes 45,
// 116 becomes 145 and 8 becomes 10.
TEST(CaptionZoneTest, ZoneMarginAndBorderFollowTheDpi) {
    struct Case {
        int dpi, zone, margin, border;
    };
    for (const auto& c : {Case{72, 36, 116, 8}, Case{96, 36, 116, 8}, Case{120, 45, 145, 10},
                          Case{144, 54, 174, 12}, Case{192, 72, 232, 16}}) {
        EXPECT_EQ(caption_zone_height(c.dpi), c.zone) << c.dpi;
        EXPECT_EQ(caption_right_margin(c.dpi), c.margin) << c.dpi;
        EXPECT_EQ(caption_edge_border(c.dpi), c.border) << c.dpi;
    }
    // A window 1120 px wide at 96 DPI.
    struct Press {
        int x, y;
        bool counts;
    };
    // The right limit is 1120 - 116 = 1004, which is itself excluded, as is y = 36. The origin
    // counts here, whereas the late rule below starts at the 8 px border.
    for (const auto& p :
         {Press{500, 20, true}, Press{0, 0, true}, Press{500, 35, true}, Press{500, 36, false},
          Press{1003, 10, true}, Press{1004, 10, false}, Press{-1, 10, false}}) {
        EXPECT_EQ(press_counts({p.x, p.y, 1120}, 96), p.counts) << p.x << "," << p.y;
    }
    EXPECT_FALSE(late_press_counts({7, 20, 1120}, 96, true));
    EXPECT_TRUE(late_press_counts({8, 20, 1120}, 96, true));
    EXPECT_FALSE(late_press_counts({8, 20, 1120}, 96, false));
}

// 480 / 1920 is a quarter, and a quarter of 800 is 200. Doubling the DPI doubles only the vertical
// grip, from 16 to 32, because the horizontal one is a share of the width.
TEST(CaptionZoneTest, RestoredGripKeepsTheCursorsShareOfTheWidth) {
    // Cursor at a quarter of a 1920 px maximised window; the restored window is 800 px wide.
    EXPECT_EQ(restored_grip(480, 0, 1920, {800, 600}, 96), (Point{200, 16}));
    EXPECT_EQ(restored_grip(480, 0, 1920, {800, 600}, 192), (Point{200, 32}));
    EXPECT_EQ(restored_grip(5, 0, 0, {0, 0}, 96), (Point{5, 16}));  // degenerate sizes count as 1
}

TEST_F(DragFixture, WatcherDragsFromAPressInTheZoneAlongTheCursor) {
    bool was_down = false;
    drag_through({600, 70}, {{610, 75}, {650, 90}, {650, 90}});
    const auto token = titlebar_watch_pass(env(), was_down);
    EXPECT_EQ(token, 1u);
    // Grip (500, 20): every step puts the corner at cursor − grip, also when it did not move.
    EXPECT_EQ(desktop().moves(), (std::vector<Point>{{100, 50}, {110, 55}, {150, 70}, {150, 70}}));
    EXPECT_EQ(desktop().activations(), 1);
    // Still held from that press: no second drag until a new press.
    input().set_button(plat::MouseButton::left, true);
    // `was_down` is still true from the first pass, so the held button is not seen as a new press.
    EXPECT_EQ(titlebar_watch_pass(env(), was_down), 0u);
}

TEST_F(DragFixture, WatcherIgnoresPressesThatDoNotCount) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Point cursor;
    };
    // Each case fails one condition of the pass. With the corner at (100, 50), the first cursor is
    // at relative y 36 and the second at relative x 1004, both just past the zone.
    const std::vector<Case> cases{
        {"below the zone", [] {}, {600, 50 + 36}},
        {"on the window buttons", [] {}, {100 + 1004, 60}},
        {"covered by another window",
         [this] {
             desktop().set_window(kWindow, {{{100, 50}, {1120, 700}}, false, false, false});
         },
         {600, 60}},
        {"maximised",
         [this] {
             desktop().set_window(kWindow, {{{100, 50}, {1120, 700}}, false, true});
         },
         {600, 60}},
        {"minimised",
         [this] {
             desktop().set_window(kWindow, {{{100, 50}, {1120, 700}}, true, false});
         },
         {600, 60}},
        {"custom drag off", [this] { state.custom_drag_enabled = false; }, {600, 60}},
    };
    for (const auto& c : cases) {
        reset();
        c.arrange();
        // A fresh flag makes the held button look like a new press, so a 0 comes from the arranged
        // condition and not from an old button state.
        bool was_down = false;
        input().set_cursor(c.cursor);
        input().set_button(plat::MouseButton::left, true);
        EXPECT_EQ(titlebar_watch_pass(env(), was_down), 0u) << c.what;
        input().set_button(plat::MouseButton::left, false);
    }
    EXPECT_TRUE(desktop().moves().empty());
    // The token is checked too: a rejected press must not take one, as that would stop a drag
    // running elsewhere.
    EXPECT_EQ(state.drag_token.load(), 0u);
}

TEST_F(DragFixture, ANewerTokenOrTheModeSwitchStopsARunningDrag) {
    bool was_down = false;
    input().set_cursor({600, 70});
    input().set_button(plat::MouseButton::left, true);
    // The cancel arrives during the second wait, after two moves; the token test before the third
    // step then ends the drag.
    pacer.on_wait = [this](int n) {
        if (n == 2) {
            main_window_drag_cancel(host);  // the window lost focus
        }
    };
    titlebar_watch_pass(env(), was_down);
    EXPECT_EQ(desktop().moves().size(), 2u);

    // An older caption follower ends at its next token test; the newer one runs.
    const CaptionDragJob older{kWindow, state.take_token(), {10, 10}};
    // Taking this token makes `older` stale before its loop begins, so that loop must return
    // without a single move.
    const CaptionDragJob newer{kWindow, state.take_token(), {10, 10}};
    const auto before = desktop().moves().size();
    pacer.on_wait = nullptr;
    caption_drag_follow_loop(env(), older);
    EXPECT_EQ(desktop().moves().size(), before);
    // Switching the mode does not stop a caption follower; the release does.
    pacer.on_wait = [this](int n) {
        // The mode goes off at the first wait, yet the loop goes on until the release at the
        // third, which shows it does not read the mode.
        state.custom_drag_enabled = false;
        if (n == 3)
            input().set_button(plat::MouseButton::left, false);
    };
    pacer.waits = 0;
    caption_drag_follow_loop(env(), newer);
    EXPECT_EQ(pacer.waits, 3);

    // The watcher's own drag stops at the mode switch.
    state.custom_drag_enabled = true;
    was_down = false;
    input().set_button(plat::MouseButton::left, true);
    pacer.waits = 0;
    // The button stays down and the token stays current, so only the mode can end this drag after
    // its first step.
    pacer.on_wait = [this](int) { state.custom_drag_enabled = false; };
    titlebar_watch_pass(env(), was_down);
    EXPECT_EQ(pacer.waits, 1);
}

TEST_F(DragFixture, FollowDragEndsAfterFifteenSecondsAndSkipsUnchangedPositions) {
    input().set_cursor({300, 200});
    input().set_button(plat::MouseButton::left, true);
    pacer.on_wait = nullptr;
    // Cursor (300, 200) minus grip (200, 150) is (100, 50), equal to the last position, so no step
    // moves the window.
    follow_drag_loop(env(), {kWindow, state.take_token(), {100, 50}, {200, 150}});
    EXPECT_TRUE(desktop().moves().empty());  // the cursor never moved
    // 15 s in 8 ms steps: at exactly 15 s it still runs, past it the loop ends.
    EXPECT_EQ(pacer.waits, 15000 / 8 + 1);

    pacer.waits = 0;
    // The start gives (100, 50), which is unchanged; the path then gives (110, 50), the same again
    // and (120, 60). Only the two changes are recorded as moves.
    drag_through({300, 200}, {{310, 200}, {310, 200}, {320, 210}});
    follow_drag_loop(env(), {kWindow, state.take_token(), {100, 50}, {200, 150}});
    EXPECT_EQ(desktop().moves(), (std::vector<Point>{{110, 50}, {120, 60}}));
}

TEST_F(DragFixture, CommandsSwitchTheModeHookTheCaptionAndStartTheWatcherOnce) {
    // No main window yet: the mode is switched all the same.
    EXPECT_EQ(main_window_set_custom_drag(f.app, false, host).error(), "找不到主窗口");
    EXPECT_FALSE(state.custom_drag_enabled.load());

    const auto main = f.open("main");
    const auto handle = main.native_id() + DesktopWindows::kHandleOffset;
    desktop().set_window(handle, {{{100, 50}, {1120, 700}}});
    // Makes the handle lookup fail although the window exists, to check that its text is passed on
    // behind "hwnd: ".
    desktop().fail_native_handle(true);
    EXPECT_EQ(main_window_set_custom_drag(f.app, true, host).error(),
              "hwnd: the window has no native window");
    desktop().fail_native_handle(false);

    // The refusal must also reset the started flag; otherwise the next call would succeed without
    // ever starting a watcher.
    refuse_threads = "Resource temporarily unavailable";
    EXPECT_EQ(main_window_set_custom_drag(f.app, true, host).error(),
              "failed to spawn native titlebar watcher");
    EXPECT_TRUE(main_window_set_custom_drag(f.app, true, host));  // the next call retries
    // Starts no second watcher, and leaves custom drag off, which the caption press below depends
    // on.
    EXPECT_TRUE(main_window_set_custom_drag(f.app, false, host));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "lirn-main-titlebar-watch");
    EXPECT_EQ(state.main_hwnd.load(), handle);

    // Custom drag off: the page's caption press is taken and a follower starts.
    input().set_cursor({300, 60});
    input().set_button(plat::MouseButton::left, true);
    // This goes through the installed hook, which takes the press and reaches
    // `caption_drag_start`. The token becomes 1 because the mode switches above took none.
    EXPECT_TRUE(main.start_dragging());
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].first, "lirn-system-caption-drag");
    EXPECT_EQ(state.drag_token.load(), 1u);
    EXPECT_TRUE(f.calls().contains("windows.start_dragging " + std::to_string(main.native_id()) +
                                   " taken"));

    // Custom drag on: the press goes on to the system's own move.
    EXPECT_TRUE(main_window_set_custom_drag(f.app, true, host));
    // The hook is still installed but declines while custom drag is on, so neither the thread list
    // nor the token changes.
    EXPECT_TRUE(main.start_dragging());
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(state.drag_token.load(), 1u);
}

TEST_F(DragFixture, CaptionPressOnMinimisedOrMaximisedWindows) {
    const auto main = f.open("main");
    const auto handle = main.native_id() + DesktopWindows::kHandleOffset;
    // The first flag marks the window as minimised. The drag is refused before a thread is
    // requested.
    desktop().set_window(handle, {{{0, 0}, {1920, 1040}}, true, false});
    input().set_cursor({480, 10});
    EXPECT_EQ(caption_drag_start(f.app, main.native_id(), host).error(),
              "window is still restoring from minimized state");
    EXPECT_TRUE(started.empty());

    // Maximised, last seen 800 × 600: restored under the cursor at once.
    desktop().set_window(handle, {{{40, 40}, {800, 600}}});
    // Called for its side effect of remembering 800 × 600 while the window is restored. The
    // remembered size is shared by the whole process, so the test sets it here rather than rely on
    // what an earlier test left.
    ASSERT_TRUE(main_window_set_custom_drag(f.app, false, host));
    f.windows().user_move(main.native_id(), {0, 0});
    desktop().set_window(handle, {{{0, 0}, {1920, 1040}}, false, true});
    const auto token = caption_drag_start(f.app, main.native_id(), host);
    ASSERT_TRUE(token);
    // The cursor is a quarter along the 1920 px width, so the grip is (200, 16) and the corner
    // lands at (280, -6), partly above the screen's origin.
    EXPECT_TRUE(f.calls().contains(
        plat::fmt("windows.position {} {},{}", main.native_id(), 480 - 200, 10 - 16)));

    refuse_threads = "no threads";
    EXPECT_EQ(caption_drag_start(f.app, main.native_id(), host).error(),
              "spawn system caption drag: no threads");
    // The token is taken before the thread is requested, so a refused start still ends any older
    // drag.
    EXPECT_EQ(state.drag_token.load(), *token + 1);  // taken all the same
}

TEST_F(DragFixture, FollowDragCommand) {
    const auto main = f.open("main");
    const auto other = f.open("doc-center");
    // The label is checked first, before the button or the window is looked at.
    EXPECT_EQ(main_window_follow_drag(other, host).error(),
              "main_window_follow_drag 仅允许 main 窗口");
    input().set_button(plat::MouseButton::left, false);
    EXPECT_TRUE(main_window_follow_drag(main, host));  // button up: nothing starts
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(state.drag_token.load(), 0u);

    input().set_button(plat::MouseButton::left, true);
    // The handle resolves, but the fake desktop has been given no window under it yet, so reading
    // the frame fails.
    EXPECT_EQ(main_window_follow_drag(main, host).error(), "GetWindowRect 失败");
    desktop().set_window(main.native_id() + DesktopWindows::kHandleOffset,
                         {{{100, 50}, {800, 600}}});
    ASSERT_TRUE(main_window_follow_drag(main, host));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "lirn-main-follow-drag");
    // A token of 1 shows that the earlier calls, both the failed ones and the one with the button
    // up, took none.
    EXPECT_EQ(state.drag_token.load(), 1u);
}

}  // namespace
}  // namespace lirn::main_window_drag
