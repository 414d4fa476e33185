#include "snip_pin/pin_proc.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "snip_pin/pin_drawing.hpp"

namespace lirn::snip_pin {
namespace {

namespace wm = plat::wm;
using namespace pin_effect;

// A registry of pins with a scripted cursor; windows are placed where their records say.
class PinMachine : public ::testing::Test {
  protected:
    void add_pin(plat::WindowId window, std::int32_t x, std::int32_t y, std::int32_t w = 200,
                 std::int32_t h = 100) {
        SnipPin pin;
        pin.pin_id = window;
        pin.session_id = "s" + std::to_string(window);
        pin.width = w;
        pin.height = h;
        pin.image_x = x;
        pin.image_y = y;
        for (auto& [id, other] : registry.pins)
            other.active = false;
        registry.pins[window] = pin;
    }
    PinReaction send(plat::WindowId window, std::uint32_t id, std::uint64_t wparam = 0,
                     std::int64_t lparam = 0) {
        PinInputs inputs{
            .client_to_screen = [&](plat::Point p) -> std::optional<plat::Point> {
                const auto& pin = registry.pins.at(window);
                return plat::Point{pin.image_x - kPinMargin + p.x, pin.image_y - kPinMargin + p.y};
            },
            .cursor = [&]() -> std::optional<plat::Point> { return cursor; },
            .left_button_down = [&] { return left_down; },
        };
        return on_pin_message(registry, thread, window, {id, wparam, lparam}, inputs);
    }
    PinReaction press(plat::WindowId w, int x, int y) {
        left_down = true;
        return send(w, wm::kLButtonDown, 0, wm::point_lparam(x, y));
    }
    PinReaction tick(plat::WindowId w) { return send(w, wm::kTimer, kDragTimer); }
    PinReaction wheel(plat::WindowId w, std::int16_t delta) {
        return send(w, wm::kMouseWheel, wm::wheel_wparam(delta));
    }
    template <class E>
    static std::vector<E> all(const PinReaction& r) {
        std::vector<E> out;
        for (const auto& e : r.effects) {
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        }
        return out;
    }

    Registry registry;
    PinThreadState thread;
    plat::Point cursor;
    bool left_down = false;
};

TEST_F(PinMachine, PressDragAndReleaseMoveTheWindowWithTheCursor) {
    add_pin(7, 500, 300);
    // A press 5 px inside the window's top-left corner: the grab offset is (-7, -7).
    auto grab = press(7, 5, 5);
    ASSERT_TRUE(thread.drag);
    EXPECT_EQ(thread.drag->grab_dx, -7);
    EXPECT_EQ(thread.drag->window, 7u);
    ASSERT_EQ(all<SetTimer>(grab).size(), 1u);
    EXPECT_EQ(all<SetTimer>(grab)[0].interval, std::chrono::milliseconds(8));

    cursor = {-40, 20};  // onto a monitor left of the primary one
    auto move = tick(7);
    ASSERT_EQ(all<Move>(move).size(), 1u);
    EXPECT_EQ(all<Move>(move)[0].bounds, (plat::Rect{{-45, 15}, {224, 124}}));
    EXPECT_TRUE(all<Render>(move).empty());  // nothing is redrawn while dragging
    EXPECT_EQ(registry.pins[7].image_x, -33);

    left_down = false;  // released outside the pin: the next tick ends the drag
    auto end = tick(7);
    EXPECT_FALSE(thread.drag);
    ASSERT_EQ(all<KillTimer>(end).size(), 1u);
    ASSERT_EQ(all<Render>(end).size(), 1u);
    EXPECT_FALSE(all<Render>(end)[0].fast);
    // A tick with no drag does nothing and leaves the timer running.
    EXPECT_TRUE(tick(7).effects.empty());
}

TEST_F(PinMachine, AReleaseBeforeTheNextTickStillMovesThePinToTheReleasePoint) {
    add_pin(7, 500, 300);
    cursor = {500, 300};
    press(7, 12, 12);  // on the image's top-left pixel
    for (const bool over_the_pin : {true, false}) {
        // Press, move and release between two ticks: the release (over the pin) or the tick that
        // finds the button up (released elsewhere) moves the pin first, then ends the drag.
        cursor = {cursor.x + 90, cursor.y + 40};
        left_down = false;
        auto end = over_the_pin ? send(7, wm::kLButtonUp) : tick(7);
        EXPECT_EQ(registry.pins[7].image_x, cursor.x);
        EXPECT_EQ(registry.pins[7].image_y, cursor.y);
        EXPECT_FALSE(thread.drag);
        ASSERT_EQ(all<Render>(end).size(), 1u);  // draws and places the window there
        EXPECT_FALSE(all<Render>(end)[0].fast);
        press(7, 12, 12);
    }
}

TEST_F(PinMachine, TheDragRecordNamesItsPin) {
    add_pin(1, 0, 0);
    add_pin(2, 1000, 0);
    press(1, 20, 20);
    cursor = {300, 300};
    EXPECT_TRUE(all<Move>(tick(2)).empty());  // another pin's timer moves nothing
    EXPECT_EQ(all<Move>(tick(1)).size(), 1u);
    send(2, wm::kLButtonUp);  // a release over another pin leaves this drag alone
    EXPECT_TRUE(thread.drag);
    send(1, wm::kActivate, 0);  // deactivation ends it
    EXPECT_FALSE(thread.drag);
}

TEST_F(PinMachine, PressingAPinTakesTheActiveLookFromTheOthers) {
    add_pin(1, 0, 0);
    add_pin(2, 500, 0);  // newest: active
    auto r = press(1, 30, 30);
    EXPECT_TRUE(registry.pins[1].active);
    EXPECT_FALSE(registry.pins[2].active);
    EXPECT_EQ(all<Render>(r).size(), 2u);
    // Activation of the already active pin changes nothing and draws nothing.
    EXPECT_TRUE(all<Render>(send(1, wm::kActivate, 1)).empty());
    auto off = send(1, wm::kActivate, 0);
    EXPECT_FALSE(registry.pins[1].active);
    EXPECT_EQ(all<Render>(off).size(), 1u);
}

TEST_F(PinMachine, WheelZoomsAroundTheCentrePostingOneFastFrame) {
    add_pin(3, 1000, 500);
    auto first = wheel(3, 120);
    EXPECT_FLOAT_EQ(registry.pins[3].scale, 1.1f);
    EXPECT_EQ(registry.pins[3].image_x, 990);
    EXPECT_EQ(registry.pins[3].image_y, 495);
    EXPECT_EQ(all<PostFastRender>(first).size(), 1u);
    ASSERT_EQ(all<SetTimer>(first).size(), 1u);
    EXPECT_EQ(all<SetTimer>(first)[0].timer, kZoomTimer);
    EXPECT_EQ(all<SetTimer>(first)[0].interval, std::chrono::milliseconds(90));
    // While the fast message waits, a second step posts none but restarts the timer.
    auto second = wheel(3, 120);
    EXPECT_TRUE(all<PostFastRender>(second).empty());
    EXPECT_EQ(all<KillTimer>(second).size(), 1u);
    auto fast = send(3, kFastRenderMessage);
    ASSERT_EQ(all<Render>(fast).size(), 1u);
    EXPECT_TRUE(all<Render>(fast)[0].fast);
    auto settle = send(3, wm::kTimer, kZoomTimer);
    EXPECT_EQ(all<KillTimer>(settle).size(), 1u);
    EXPECT_FALSE(all<Render>(settle)[0].fast);

    for (int i = 0; i < 10; ++i)
        wheel(3, -120);
    EXPECT_EQ(registry.pins[3].scale, 0.35f);
    auto ignored = wheel(3, -120);  // at the limit: no change, nothing posted or restarted
    EXPECT_TRUE(ignored.effects.empty());
}

TEST_F(PinMachine, MenuChoicesBecomeActionsOnACopyOfThePin) {
    add_pin(4, 100, 100);
    auto menu = send(4, wm::kRButtonUp, 0, wm::point_lparam(50, 40));
    ASSERT_EQ(all<ShowMenu>(menu).size(), 1u);
    EXPECT_EQ(all<ShowMenu>(menu)[0].screen, (plat::Point{138, 128}));

    EXPECT_EQ(all<Copy>(send(4, wm::kCommand, kMenuCopy))[0].pin.session_id, "s4");
    const std::pair<std::uint32_t, const char*> actions[] = {
        {kMenuSave, "save"}, {kMenuImport, "import"}, {kMenuNotebook, "notebook"}};
    for (const auto& [command, action] : actions) {
        auto r = send(4, wm::kCommand, command);
        ASSERT_EQ(all<Emit>(r).size(), 1u);
        EXPECT_EQ(all<Emit>(r)[0].action, action);
        EXPECT_EQ(all<Emit>(r)[0].pin.pin_id, 4u);
    }
    EXPECT_TRUE(send(4, wm::kCommand, 0).effects.empty());  // dismissed
    EXPECT_EQ(all<Destroy>(send(4, wm::kCommand, kMenuClose)).size(), 1u);
    // A pin gone while its menu was open drops the choice, "关闭" included.
    registry.pins.erase(4);
    EXPECT_TRUE(send(4, wm::kCommand, kMenuClose).effects.empty());

    const auto entries = snip_pin_menu();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].text, "另存为\xE2\x80\xA6");  // one U+2026 character
    EXPECT_EQ(entries[4].command, 0u);
}

TEST_F(PinMachine, DestroyReportsClosedOnceAndResetsTheThreadState) {
    add_pin(5, 0, 0);
    press(5, 1, 1);
    wheel(5, 120);  // a fast message is pending
    auto destroyed = send(5, wm::kDestroy);
    ASSERT_EQ(all<Emit>(destroyed).size(), 1u);
    EXPECT_EQ(all<Emit>(destroyed)[0].action, "closed");
    EXPECT_EQ(all<Emit>(destroyed)[0].pin.session_id, "s5");
    EXPECT_EQ(all<KillTimer>(destroyed).size(), 2u);
    EXPECT_FALSE(thread.drag);
    EXPECT_FALSE(thread.fast_render_posted);
    EXPECT_TRUE(registry.pins.empty());
    EXPECT_TRUE(all<Emit>(send(5, wm::kDestroy)).empty());  // never twice
}

TEST_F(PinMachine, KeysHitTestAndDefaults) {
    add_pin(6, 0, 0);
    EXPECT_EQ(all<Destroy>(send(6, wm::kKeyDown, wm::kVkEscape)).size(), 1u);
    EXPECT_TRUE(send(6, wm::kKeyDown, 'A').effects.empty());
    EXPECT_EQ(send(6, wm::kNcHitTest).answer, wm::kHtClient);
    EXPECT_EQ(send(6, wm::kClose).answer, std::nullopt);  // default: destroy
    EXPECT_EQ(send(6, wm::kLButtonDblClk).answer, std::nullopt);
    // A press on a window without a pin still arms the timer; its ticks move nothing.
    auto orphan =
        on_pin_message(registry, thread, 99, {wm::kLButtonDown, 0, 0},
                       {[](plat::Point p) { return std::optional(p); },
                        [] { return std::optional(plat::Point{}); }, [] { return true; }});
    EXPECT_EQ(all<SetTimer>(orphan).size(), 1u);
    EXPECT_FALSE(thread.drag);
}

}  // namespace
}  // namespace lirn::snip_pin
