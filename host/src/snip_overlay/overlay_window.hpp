#pragma once
// The native snip overlay on the main thread: opening it over the virtual screen, drawing its
// frames, its window procedure, and closing it.
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"
#include "platform/platform.hpp"
#include "platform/popups.hpp"
#include "snip_overlay/overlay_args.hpp"
#include "snip_overlay/overlay_state.hpp"
#include "snip_pin/app_handle_slot.hpp"

namespace lirn::snip_overlay {

inline constexpr std::string_view kOverlayWindowClass = "LirnSnipOverlayWindow";
inline constexpr std::string_view kOverlayWindowTitle = "Lirn 截图";

// At most one overlay exists; its record lives here while its window does.
struct SnipOverlaySlot {
    std::mutex mutex;
    std::optional<SnipOverlayState> state;
};
SnipOverlaySlot& snip_overlay_slot();

// Filled by the first snip_overlay_start; results are sent only once it is.
snip_pin::AppHandleSlot& snip_overlay_app_handle();

// What the overlay makes of its capture, counted against the picture limit before it is decoded:
// the dimmed copy, and two frames of its size (one drawn while the window shows the other).
inline constexpr snip_pin::PictureUse kOverlayPictureUse{1, 2, 0};

// A capture made ready for the overlay: decoded, and dimmed for its first frame. Pure work on the
// bytes, so it runs on the command's worker thread while the main thread keeps drawing.
struct PreparedCapture {
    snip_pin::RgbaImage source;
    std::vector<std::uint8_t> dimmed;
};
// Errors: "解码截图失败: {}", "截图为空", "CreateDIBSection 失败" (no memory for the pixels).
fw::Result<PreparedCapture> prepare_snip_capture(std::span<const std::uint8_t> image);

// Opens the overlay (closing an open one first, without an event): decodes the image, covers the
// virtual screen from its top-left corner with the image's size, draws the first frame, shows the
// window on top and takes the pointer and the keyboard.
fw::Status open_snip_overlay(plat::Platform& platform, SnipOverlayStartArgs args);
// The same over a capture prepared before (or the error its preparation ended with, which is
// answered after the open overlay has been closed, as above).
fw::Status open_snip_overlay(plat::Platform& platform, std::string session_id,
                             fw::Result<PreparedCapture> capture);

// Destroys the overlay window if one is open; sends no event.
void close_snip_overlay(plat::Platform& platform);

// Composes a frame from the record and pushes it to the window. With no overlay open it draws
// nothing and succeeds.
fw::Status render_snip_overlay(plat::Platform& platform);

// Sends "snip-overlay-native-result"; nothing while the slot is empty, a failed send is dropped.
void emit_snip_overlay_result(const SnipOverlayResult& result);

// The overlay window's procedure (exposed for tests that feed messages).
plat::PopupProc snip_overlay_wndproc(plat::Platform& platform);

// The virtual screen's top-left corner: the smallest x and y over all monitors.
plat::Point virtual_screen_origin(plat::Platform& platform);

}  // namespace lirn::snip_overlay
