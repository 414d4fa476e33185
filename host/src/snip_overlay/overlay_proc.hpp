#pragma once
// The overlay's window procedure as a pure state machine: a message and the record in, the record
// changed and the effects to carry out (after the overlay's lock is released) out.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "platform/popups.hpp"
#include "snip_overlay/overlay_args.hpp"
#include "snip_overlay/overlay_state.hpp"

namespace lirn::snip_overlay {

namespace effect {
struct SetCursor {
    plat::CursorShape shape = plat::CursorShape::cross;
    friend bool operator==(const SetCursor&, const SetCursor&) = default;
};
struct Redraw {
    friend bool operator==(const Redraw&, const Redraw&) = default;
};
// Send "snip-overlay-native-result" with this payload.
struct Emit {
    SnipOverlayResult result;
};
// Destroy the overlay window.
struct Destroy {
    friend bool operator==(const Destroy&, const Destroy&) = default;
};
}  // namespace effect

using OverlayEffect =
    std::variant<effect::SetCursor, effect::Redraw, effect::Emit, effect::Destroy>;

struct OverlayReaction {
    // The message's answer; nullopt hands the message to the default handling.
    std::optional<std::int64_t> answer;
    // In order. An Emit always comes before the Destroy that follows it.
    std::vector<OverlayEffect> effects;
};

// Handles one message for an open overlay. `cursor` answers the cursor's screen position (read
// only for kSetCursor). kDestroy is not handled here: the caller empties the overlay's slot.
OverlayReaction on_overlay_message(SnipOverlayState& state, const plat::PopupMessage& message,
                                   const std::function<std::optional<plat::Point>()>& cursor);

SnipOverlayResult confirmed_result(const SnipOverlayState& state);
SnipOverlayResult cancelled_result(std::string session_id);

}  // namespace lirn::snip_overlay
