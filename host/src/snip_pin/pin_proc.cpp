/*
 * Decides how a pin reacts to window messages: on_pin_message updates the registry and the
 * thread's drag and render state, and returns an answer with a list of effects instead of carrying
 * them out. The pin records touched here are read and changed under the registry's mutex; the
 * thread state is used without relying on it. A drag starts at the button press, and timer ticks
 * and the release move the record to the cursor. A zoom gets a rough frame first and a full one
 * when its timer fires.
 */
#include "snip_pin/pin_proc.hpp"

#include "snip_pin/pin_drawing.hpp"

namespace lirn::snip_pin {
namespace {

namespace wm = plat::wm;
using namespace pin_effect;

void render_changed(const std::vector<plat::WindowId>& windows, PinReaction& r) {
    for (auto w : windows)
        r.effects.push_back(Render{w, false});
}

void end_drag(PinThreadState& thread, plat::WindowId window) {
    // The record names its pin; another pin's drag goes on.
    if (thread.drag && thread.drag->window == window)
        snip_pin_drag_clear(thread);
}

void on_destroy(Registry& registry, PinThreadState& thread, plat::WindowId window, PinReaction& r) {
    r.effects.push_back(KillTimer{kZoomTimer});
    end_drag(thread, window);
    r.effects.push_back(KillTimer{kDragTimer});
    // A rough-frame message that never arrives would leave this set, and on_wheel would then post
    // no more on this thread.
    thread.fast_render_posted = false;
    std::optional<SnipPin> removed;
    {
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.pins.find(window); it != registry.pins.end()) {
            removed = std::move(it->second);
            registry.pins.erase(it);
        }
    }
    // Emit takes the record that was just moved out of the registry. With no record, as on a
    // repeated destroy, neither the event nor LeaveFramePool is issued, so both happen once per
    // record.
    if (removed) {
        r.effects.push_back(Emit{"closed", std::move(*removed)});
        r.effects.push_back(LeaveFramePool{});
    }
}

void on_grab(Registry& registry, PinThreadState& thread, plat::WindowId window, std::int64_t lparam,
             const PinInputs& inputs, PinReaction& r) {
    render_changed(set_snip_pin_active(registry, window, true), r);
    // Taken in screen coordinates because the window moves under the cursor during the drag, which
    // would shift client coordinates.
    const auto press = inputs.client_to_screen(wm::lparam_point(lparam));
    {
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.pins.find(window); it != registry.pins.end() && press) {
            snip_pin_drag_begin(thread, *press, it->second, window);
        }
    }
    r.effects.push_back(SetTimer{kDragTimer, kDragTick});
}

// Puts the dragged pin's record at the cursor (minus the grab offset); answers the window's new
// rectangle, or nothing when there is no cursor or no pin.
std::optional<plat::Rect> follow_cursor(Registry& registry, const PinThreadState& thread,
                                        plat::WindowId window, const PinInputs& inputs) {
    // Callers must have checked thread.drag, which is read below without a test.
    const auto cursor = inputs.cursor();
    if (!cursor)
        return std::nullopt;
    std::lock_guard lock(registry.mutex);
    auto it = registry.pins.find(window);
    if (it == registry.pins.end())
        return std::nullopt;
    SnipPin& pin = it->second;
    // With a grab offset of 30, a cursor at x = 500 puts the image at 470.
    pin.image_x = saturate_i32(std::int64_t{cursor->x} - thread.drag->grab_dx);
    pin.image_y = saturate_i32(std::int64_t{cursor->y} - thread.drag->grab_dy);
    return snip_pin_window_rect(pin.image_x, pin.image_y, pin.width, pin.height, pin.scale);
}

// The button is up: the pin first goes to where it was released (a quick press, move and release
// can fall between two ticks), then the drag ends with the full-quality frame, which also places
// the window there.
void finish_drag(Registry& registry, PinThreadState& thread, plat::WindowId window,
                 const PinInputs& inputs, PinReaction& r) {
    if (thread.drag && thread.drag->window == window)
        (void)follow_cursor(registry, thread, window, inputs);
    // Comes after follow_cursor, which needs the grab offsets of the drag that ends here.
    end_drag(thread, window);
    r.effects.push_back(KillTimer{kDragTimer});
    r.effects.push_back(Render{window, false});
}

void on_drag_tick(Registry& registry, PinThreadState& thread, plat::WindowId window,
                  const PinInputs& inputs, PinReaction& r) {
    if (!thread.drag || thread.drag->window != window)
        return;  // keeps running until it ends
    // The button is polled, so a drag also ends when the release message went elsewhere.
    if (!inputs.left_button_down()) {
        finish_drag(registry, thread, window, inputs, r);
        return;
    }
    if (auto bounds = follow_cursor(registry, thread, window, inputs))
        r.effects.push_back(Move{*bounds});
}

void on_wheel(Registry& registry, PinThreadState& thread, plat::WindowId window,
              std::uint64_t wparam, PinReaction& r) {
    bool changed = false;
    {
        std::lock_guard lock(registry.mutex);
        auto it = registry.pins.find(window);
        if (it == registry.pins.end())
            return;
        SnipPin& pin = it->second;
        const auto out = apply_wheel_delta(pin.width, pin.height, pin.scale, pin.image_x,
                                           pin.image_y, wm::wparam_wheel_delta(wparam));
        if (out.changed) {
            changed = true;
            pin.scale = out.scale;
            pin.image_x = out.image_x;
            pin.image_y = out.image_y;
        }
    }
    if (!changed)
        return;
    // One posted message at a time: five quick notches before it arrives can change the scale five
    // times but post only one rough render.
    if (!thread.fast_render_posted) {
        thread.fast_render_posted = true;
        r.effects.push_back(PostFastRender{});
    }
    // Restarting the timer at every change delays the full-quality frame until the wheel has
    // rested for kZoomSettle.
    r.effects.push_back(KillTimer{kZoomTimer});
    r.effects.push_back(SetTimer{kZoomTimer, kZoomSettle});
}

void on_menu_choice(Registry& registry, plat::WindowId window, std::uint64_t command,
                    PinReaction& r) {
    std::optional<SnipPin> copy;
    {
        // Copied under the lock so that the effects can use the pin after the lock is released,
        // even if the record changes or goes.
        std::lock_guard lock(registry.mutex);
        if (auto it = registry.pins.find(window); it != registry.pins.end())
            copy = it->second;
    }
    if (!copy)
        return;  // closed while the menu was open: the choice is dropped
    switch (command) {
        case kMenuCopy:
            r.effects.push_back(Copy{std::move(*copy)});
            break;
        case kMenuSave:
            r.effects.push_back(Emit{"save", std::move(*copy)});
            break;
        case kMenuImport:
            r.effects.push_back(Emit{"import", std::move(*copy)});
            break;
        case kMenuNotebook:
            r.effects.push_back(Emit{"notebook", std::move(*copy)});
            break;
        case kMenuClose:
            // The record stays for now; on_destroy removes it when the destroy message arrives.
            r.effects.push_back(Destroy{});
            break;
        default:
            break;
    }
}

}  // namespace

// The ids come back in the command message, where only the low 16 bits are kept, and are matched
// in on_menu_choice.
std::vector<plat::MenuEntry> snip_pin_menu() {
    return {{kMenuCopy, "复制"},
            {kMenuSave, "另存为\u2026"},
            {kMenuImport, "导入工作记录"},
            {kMenuNotebook, "放入笔记本"},
            {0, ""},
            {kMenuClose, "关闭"}};
}

PinReaction on_pin_message(Registry& registry, PinThreadState& thread, plat::WindowId window,
                           const plat::PopupMessage& m, const PinInputs& inputs) {
    PinReaction r;
    // The answer starts at 0 for handled messages; the default branch empties it, so unlisted
    // messages come back without one.
    r.answer = 0;
    switch (m.id) {
        case wm::kDestroy:
            on_destroy(registry, thread, window, r);
            break;
        case wm::kActivate: {
            // The low word tells active from inactive; the high word, which flags a minimised
            // window, must not count.
            const bool active = (m.wparam & 0xFFFF) != 0;
            if (!active) {
                end_drag(thread, window);
                r.effects.push_back(KillTimer{kDragTimer});
            }
            render_changed(set_snip_pin_active(registry, window, active), r);
            break;
        }
        case wm::kNcHitTest:
            // Calling every point client area makes presses on the glow margin arrive as the
            // client mouse messages handled below.
            r.answer = wm::kHtClient;
            break;
        case wm::kKeyDown:
            if (m.wparam == static_cast<std::uint64_t>(wm::kVkEscape)) {
                r.effects.push_back(Destroy{});
            }
            break;
        case wm::kTimer:
            if (m.wparam == kZoomTimer) {
                // Window timers repeat until killed, and one full frame per settled zoom is
                // enough.
                r.effects.push_back(KillTimer{kZoomTimer});
                r.effects.push_back(Render{window, false});
            } else if (m.wparam == kDragTimer) {
                on_drag_tick(registry, thread, window, inputs, r);
            }
            break;
        case wm::kLButtonDown:
            on_grab(registry, thread, window, m.lparam, inputs, r);
            break;
        case wm::kLButtonUp:
            finish_drag(registry, thread, window, inputs, r);
            break;
        case wm::kRButtonUp:
            if (auto screen = inputs.client_to_screen(wm::lparam_point(m.lparam))) {
                r.effects.push_back(ShowMenu{*screen});
            }
            break;
        case wm::kCommand:
            on_menu_choice(registry, window, m.wparam & 0xFFFF, r);
            break;
        case wm::kMouseWheel:
            on_wheel(registry, thread, window, m.wparam, r);
            break;
        case kFastRenderMessage:
            // Cleared as the message arrives, so that the next wheel step can post again.
            thread.fast_render_posted = false;
            r.effects.push_back(Render{window, true});
            break;
        default:
            r.answer.reset();
            break;
    }
    return r;
}

}  // namespace lirn::snip_pin
