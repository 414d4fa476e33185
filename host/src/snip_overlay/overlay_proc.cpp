/*
 * Turns one window message into changes of the overlay's record and an ordered list of effects,
 * without touching a window itself. A left press starts a drag, moves rebuild the selection from
 * the fixed anchor, and the release either keeps it and shows the toolbar or falls back to Idle.
 * Confirming and cancelling only queue effects and leave the record in place; the caller drops it
 * when the window is destroyed.
 */
#include "snip_overlay/overlay_proc.hpp"

#include "snip_pin/pin_drawing.hpp"

// g++ 12 reports moves of a std::variant holding these effects as possibly uninitialised (a
// known false positive of its optimiser).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace lirn::snip_overlay {
namespace {

using plat::CursorShape;
namespace wm = plat::wm;

// The callers dereference the selection once this is true, so the mode alone is not enough.
bool toolbar_shown(const SnipOverlayState& s) {
    return s.mode == SnipOverlayMode::Selected && s.selection.has_value();
}

bool over_toolbar(const SnipOverlayState& s, plat::Point p) {
    return toolbar_shown(s) &&
           snip_toolbar_contains(*s.selection, s.image_width(), s.image_height(), p.x, p.y);
}

CursorShape cursor_for(const SnipOverlayState& s, plat::Point p) {
    return over_toolbar(s, p) ? CursorShape::arrow : CursorShape::cross;
}

// confirmed_result throws without a selection, so in that case only the Destroy is queued.
void confirm(const SnipOverlayState& s, OverlayReaction& r) {
    if (s.selection)
        r.effects.push_back(effect::Emit{confirmed_result(s)});
    r.effects.push_back(effect::Destroy{});
}

void cancel(const SnipOverlayState& s, OverlayReaction& r) {
    r.effects.push_back(effect::Emit{cancelled_result(s.session_id)});
    r.effects.push_back(effect::Destroy{});
}

// The drag anchor may stay behind. It is read only in Selecting mode, and the left press that
// enters that mode sets a new one.
void clear_selection(SnipOverlayState& s) {
    s.selection.reset();
    s.mode = SnipOverlayMode::Idle;
}

// The toolbar is tested first, so a press on it never starts a drag. A press elsewhere, even
// inside the current selection, drops that selection and begins a new one.
void left_press(SnipOverlayState& s, plat::Point p, OverlayReaction& r) {
    if (over_toolbar(s, p)) {
        r.effects.push_back(effect::SetCursor{CursorShape::arrow});
        const auto button =
            snip_toolbar_button_at(*s.selection, s.image_width(), s.image_height(), p.x, p.y);
        // over_toolbar has already accepted this point, so a button is found; the fallback to
        // cancel only keeps the switch total.
        switch (button.value_or(kButtonCancel)) {
            case kButtonConfirm:
                confirm(s, r);
                return;
            case kButtonReselect:
                clear_selection(s);
                s.drag_anchor.reset();
                r.effects.push_back(effect::SetCursor{CursorShape::cross});
                r.effects.push_back(effect::Redraw{});
                return;
            default:
                cancel(s, r);
                return;
        }
    }
    s.drag_anchor = p;
    s.selection.reset();
    s.mode = SnipOverlayMode::Selecting;
    r.effects.push_back(effect::SetCursor{CursorShape::cross});
    r.effects.push_back(effect::Redraw{});
}

void mouse_move(SnipOverlayState& s, plat::Point p, OverlayReaction& r) {
    switch (s.mode) {
        case SnipOverlayMode::Selecting:
            if (s.drag_anchor) {
                // Rebuilding from the anchor each time lets the drag cross it in either direction.
                // The selection is absent again while the drag is at most 1 pixel wide or high.
                s.selection =
                    rebuild_selection(*s.drag_anchor, p, s.image_width(), s.image_height());
            }
            r.effects.push_back(effect::SetCursor{CursorShape::cross});
            r.effects.push_back(effect::Redraw{});
            return;
        case SnipOverlayMode::Selected:
            r.effects.push_back(effect::SetCursor{cursor_for(s, p)});
            return;
        case SnipOverlayMode::Idle:
            r.effects.push_back(effect::SetCursor{CursorShape::cross});
            return;
    }
}

void left_release(SnipOverlayState& s, plat::Point p, OverlayReaction& r) {
    // A release can arrive with no drag running, for instance after a press on the reselect
    // button, which already left the mode Idle.
    if (s.mode != SnipOverlayMode::Selecting)
        return;
    if (s.drag_anchor) {
        s.selection = rebuild_selection(*s.drag_anchor, p, s.image_width(), s.image_height());
    }
    s.drag_anchor.reset();
    // A press at (10, 10) released at (11, 40) is 1 pixel wide, so it leaves no selection and the
    // mode returns to Idle.
    s.mode = s.selection ? SnipOverlayMode::Selected : SnipOverlayMode::Idle;
    // This must follow the mode change, because the new toolbar can lie under the pointer: a drag
    // from (1919, 1079) to (0, 0) on a 1920 × 1080 image puts it at (0, 0).
    r.effects.push_back(effect::SetCursor{cursor_for(s, p)});
    r.effects.push_back(effect::Redraw{});
}

}  // namespace

// Needs a selection; value() throws without one. The last two numbers are the corner in screen
// coordinates, saturated to 32 bits: x = 100 with an origin of -1920 gives -1820.
SnipOverlayResult confirmed_result(const SnipOverlayState& s) {
    const Selection& sel = s.selection.value();
    return {"confirmed",
            s.session_id,
            sel.x,
            sel.y,
            sel.width,
            sel.height,
            snip_pin::saturate_i32(std::int64_t{sel.x} + s.origin.x),
            snip_pin::saturate_i32(std::int64_t{sel.y} + s.origin.y)};
}

SnipOverlayResult cancelled_result(std::string session_id) {
    return {"cancelled", std::move(session_id), 0, 0, 0, 0, 0, 0};
}

OverlayReaction on_overlay_message(SnipOverlayState& s, const plat::PopupMessage& m,
                                   const std::function<std::optional<plat::Point>()>& cursor) {
    OverlayReaction r;
    // 0 means handled. Only the default branch clears it, which passes the message on.
    r.answer = 0;
    const plat::Point p = wm::lparam_point(m.lparam);
    switch (m.id) {
        // The pointer comes from the callback in screen coordinates, so the origin is subtracted
        // to get image pixels: -1820 with an origin of -1920 is 100. If the position is unknown,
        // the cross is used.
        case wm::kSetCursor: {
            CursorShape shape = CursorShape::cross;
            if (toolbar_shown(s)) {
                if (auto screen = cursor ? cursor() : std::nullopt) {
                    const plat::Point client{
                        snip_pin::saturate_i32(std::int64_t{screen->x} - s.origin.x),
                        snip_pin::saturate_i32(std::int64_t{screen->y} - s.origin.y)};
                    shape = cursor_for(s, client);
                }
            }
            r.effects.push_back(effect::SetCursor{shape});
            // As with WM_SETCURSOR, a nonzero answer says that the cursor is already set and stops
            // further handling.
            r.answer = 1;
            return r;
        }
        case wm::kKeyDown:
            if (m.wparam == static_cast<std::uint64_t>(wm::kVkReturn)) {
                if (s.mode == SnipOverlayMode::Selected)
                    confirm(s, r);
            } else if (m.wparam == static_cast<std::uint64_t>(wm::kVkEscape)) {
                // Escape works in two steps: it first drops a finished selection, and only without
                // one does it cancel. During a drag it cancels at once.
                if (s.mode == SnipOverlayMode::Selected) {
                    clear_selection(s);
                    r.effects.push_back(effect::Redraw{});
                } else {
                    cancel(s, r);
                }
            }
            return r;  // every other key is swallowed
        case wm::kMouseMove:
            mouse_move(s, p, r);
            return r;
        case wm::kLButtonDown:
            left_press(s, p, r);
            return r;
        case wm::kLButtonUp:
            left_release(s, p, r);
            return r;
        case wm::kRButtonUp:
            // Unlike Escape, this looks at the selection and not the mode. In a drag that already
            // spans a rectangle, it ends the drag and keeps the overlay open.
            if (s.selection) {
                clear_selection(s);
                r.effects.push_back(effect::Redraw{});
            } else {
                cancel(s, r);
            }
            return r;
        case wm::kClose:
            // Closed from outside (window manager, Alt+F4): the capture waiting for a result must
            // not stay in flight, so this counts as a cancel.
            cancel(s, r);
            return r;
        default:
            r.answer.reset();
            return r;
    }
}

}  // namespace lirn::snip_overlay
