#pragma once
// Pinned snip windows on the main thread: creation, drawing, hiding for a capture, closing all,
// and the actions they report.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/result.hpp"
#include "platform/platform.hpp"
#include "platform/popups.hpp"
#include "snip_pin/app_handle_slot.hpp"
#include "snip_pin/pin_args.hpp"
#include "snip_pin/pin_drawing.hpp"
#include "snip_pin/pin_registry.hpp"

namespace lirn::snip_pin {

inline constexpr std::string_view kPinWindowClass = "LirnSnipPinWindow";
inline constexpr std::string_view kPinWindowTitle = "Lirn 贴图";
inline constexpr std::string_view kPinLogTarget = "app_lib::snip_pin::win";

// What a pin makes of its snip, counted against the picture limit before it is decoded: the
// premultiplied copy, and two frames of its size with the margin (one drawn while the window
// shows the other). Zoomed frames are bounded each on its own (kMaxFrameBytes).
inline constexpr PictureUse kPinPictureUse{1, 2, kPinMargin};

// Filled by the first snip_pin_show; "snip-pin-action" is sent only once it is.
AppHandleSlot& snip_pin_app_handle();

// Sends "snip-pin-action" for the pin to every window; nothing while the slot is empty, and a
// failed send is dropped.
void emit_snip_pin_action(std::string_view action, const SnipPin& pin);

// Decodes the snip, creates its window 12 pixels beyond the image on every side, registers and
// draws it, shows it without activating it and greys the other pins. Answers the new pin's id.
fw::Result<std::uint64_t> create_snip_pin_window(plat::Platform& platform, SnipPinShowArgs args);

// Draws the window's pin at its zoom, position and look: the rough frame when `fast`, the full
// one otherwise; then places the window above the others without activating it.
fw::Status render_snip_pin(plat::Platform& platform, plat::WindowId window, bool fast);

void set_snip_pins_hidden(plat::Platform& platform, bool hidden);

// Destroys every pin window; each reports "closed".
void close_all_snip_pins(plat::Platform& platform);

// Decodes the PNG bytes and puts the picture on the clipboard at its own size.
fw::Status copy_snip_pin_to_clipboard(plat::Platform& platform,
                                      const std::vector<std::uint8_t>& png_bytes);

// The pin windows' procedure (exposed for tests that feed messages).
plat::PopupProc snip_pin_wndproc(plat::Platform& platform);

}  // namespace lirn::snip_pin
