/*
 * Runs the life of the single overlay: it prepares the capture, creates the window, routes its
 * messages, draws it, sends the result and takes it down. The record lives in one slot guarded by
 * a mutex and is matched to its window by id, so late messages of an old window cannot touch a
 * newer record. Popup calls are made with the mutex released, because they may run the window
 * procedure, which locks it. Each stored record tells the frame pool of one user opened, and
 * recycling it tells of one closed.
 */
#include "snip_overlay/overlay_window.hpp"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/fmt.hpp"
#include "platform/input.hpp"
#include "platform/monitors.hpp"
#include "platform/text.hpp"
#include "snip_overlay/overlay_frame.hpp"
#include "snip_overlay/overlay_proc.hpp"
#include "snip_pin/frame_pool.hpp"

namespace lirn::snip_overlay {
namespace {

namespace wm = plat::wm;

// Labels drawn by the platform's text call.
class PlatformLabels final : public LabelDrawer {
  public:
    explicit PlatformLabels(plat::Text& text) : text_(text) {}
    // A failed text call is ignored, so the frame still appears, only without that label.
    void draw_label(snip_pin::BgraFrame& frame, plat::Rect box, std::string_view label,
                    plat::Rgba color) override {
        (void)text_.draw_centered(
            plat::BgraCanvas{frame.bytes.data(), frame.width, frame.height, frame.width * 4}, box,
            label, color);
    }

  private:
    plat::Text& text_;
};

// A closed overlay's screenshot buffers serve the next capture while pins stay open; with none,
// the pool frees them.
void recycle(std::optional<SnipOverlayState>& dropped) {
    // An empty optional must not reach user_closed, since no record was taken out. The buffers are
    // given back before that call, so that the pool can free them too if this was its last user.
    if (!dropped)
        return;
    auto& pool = snip_pin::frame_pool();
    pool.give(std::move(dropped->source.pixels));
    pool.give(std::move(dropped->dimmed));
    dropped.reset();
    pool.user_closed();
}

bool is_overlay_message(std::uint32_t id) {
    switch (id) {
        case wm::kKeyDown:
        case wm::kMouseMove:
        case wm::kLButtonDown:
        case wm::kLButtonUp:
        case wm::kRButtonUp:
            return true;
        default:
            return false;
    }
}

}  // namespace

// One slot serves the whole process. It is built on first use, which C++ makes safe across
// threads.
SnipOverlaySlot& snip_overlay_slot() {
    static SnipOverlaySlot slot;
    return slot;
}

snip_pin::AppHandleSlot& snip_overlay_app_handle() {
    static snip_pin::AppHandleSlot slot;
    return slot;
}

// Without an app handle the result is dropped silently.
void emit_snip_overlay_result(const SnipOverlayResult& result) {
    const auto app = snip_overlay_app_handle().get();
    if (!app)
        return;
    (void)app->emit(kResultEvent, snip_overlay_result_json(result));
}

// The minimum of x and y is taken separately, so the corner may lie on no monitor: monitors at (0,
// 0) and (-1920, 200) give (-1920, 0). With no monitors it is (0, 0).
plat::Point virtual_screen_origin(plat::Platform& platform) {
    const auto monitors = platform.monitors().all();
    if (monitors.empty())
        return {0, 0};
    plat::Point origin = monitors.front().bounds.position;
    for (const auto& m : monitors) {
        origin.x = std::min(origin.x, m.bounds.position.x);
        origin.y = std::min(origin.y, m.bounds.position.y);
    }
    return origin;
}

// Composes under the lock, because it reads the record's pixels, and copies the window id and
// bounds out before unlocking. With no overlay open there is nothing to draw, and that counts as
// success.
fw::Status render_snip_overlay(plat::Platform& platform) {
    auto& slot = snip_overlay_slot();
    std::unique_lock lock(slot.mutex);
    if (!slot.state)
        return {};
    PlatformLabels labels(platform.text());
    auto frame = compose_snip_overlay_frame(*slot.state, labels);
    const plat::WindowId window = slot.state->hwnd;
    const plat::Rect bounds{slot.state->origin,
                            {slot.state->image_width(), slot.state->image_height()}};
    // The window is placed and painted with no lock held: that may run its procedure.
    lock.unlock();
    if (!frame)
        return std::unexpected(std::move(frame.error()));
    auto pushed = platform.popups().set_content(window, bounds, std::move(frame->bytes));
    if (!pushed)
        return std::unexpected(plat::fmt("UpdateLayeredWindow 失败: {}", pushed.error()));
    // The call hands a pixel buffer back on success; returning it to the pool lets later frames
    // reuse it.
    snip_pin::frame_pool().give(std::move(*pushed));
    return {};
}

namespace {

// The overlay's window procedure; snip_overlay_wndproc guards it.
std::optional<std::int64_t> overlay_proc(plat::Platform& platform, plat::WindowId window,
                                         const plat::PopupMessage& message) {
    auto& slot = snip_overlay_slot();
    if (message.id == wm::kDestroy) {
        std::optional<SnipOverlayState> dropped;
        {
            std::lock_guard lock(slot.mutex);
            // The id check keeps the destruction of an older window from removing the record of
            // its successor.
            if (slot.state && slot.state->hwnd == window) {
                dropped = std::move(slot.state);
                // Moving from an optional leaves it engaged, so without the reset the slot would
                // still look occupied.
                slot.state.reset();
            }
        }
        recycle(dropped);  // unlocked
        return 0;
    }
    std::unique_lock lock(slot.mutex);
    if (!slot.state || slot.state->hwnd != window) {
        // Input for a window without a record is swallowed; other messages, such as a close, go to
        // the default handling.
        if (is_overlay_message(message.id))
            return 0;
        return std::nullopt;
    }
    OverlayReaction reaction =
        on_overlay_message(*slot.state, message, [&]() -> std::optional<plat::Point> {
            auto position = platform.input().cursor_position();
            if (!position)
                return std::nullopt;
            return *position;
        });
    // Unlocked before the effects run: Redraw locks the slot again, and Destroy can bring kDestroy
    // back into this procedure. The effects belong to the local reaction, so they outlive the
    // record.
    lock.unlock();
    auto& popups = platform.popups();
    for (auto& effect : reaction.effects) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, effect::SetCursor>) {
                    (void)popups.set_cursor(window, e.shape);
                } else if constexpr (std::is_same_v<E, effect::Redraw>) {
                    (void)render_snip_overlay(platform);
                } else if constexpr (std::is_same_v<E, effect::Emit>) {
                    emit_snip_overlay_result(e.result);
                } else if constexpr (std::is_same_v<E, effect::Destroy>) {
                    (void)popups.destroy(window);
                }
            },
            effect);
    }
    return reaction.answer;
}

}  // namespace

// The returned procedure keeps a reference to the platform, which must therefore outlive the
// window.
plat::PopupProc snip_overlay_wndproc(plat::Platform& platform) {
    return [&platform](plat::WindowId window,
                       const plat::PopupMessage& message) -> std::optional<std::int64_t> {
        // Nothing may unwind into the window system's C code.
        try {
            return overlay_proc(platform, window, message);
        } catch (const std::exception&) {
            // A message that throws is answered as handled, and any of its effects not yet carried
            // out are skipped.
            return 0;
        }
    };
}

// Destroys the current overlay, if there is one, without sending a result. The id is copied out
// first, because the window must be destroyed with the lock free.
void close_snip_overlay(plat::Platform& platform) {
    plat::WindowId window = 0;
    {
        auto& slot = snip_overlay_slot();
        std::lock_guard lock(slot.mutex);
        if (!slot.state)
            return;
        window = slot.state->hwnd;
    }
    auto& popups = platform.popups();
    (void)popups.destroy(window);
    // A window that is already gone cannot clear the record through its procedure.
    auto& slot = snip_overlay_slot();
    std::optional<SnipOverlayState> dropped;
    {
        std::lock_guard lock(slot.mutex);
        // Usually kDestroy has already emptied the slot, so nothing is moved out and recycle does
        // nothing; user_closed thus runs once for each record.
        if (slot.state && slot.state->hwnd == window) {
            dropped = std::move(slot.state);
            slot.state.reset();
        }
    }
    recycle(dropped);
}

namespace {

fw::Result<PreparedCapture> prepare(std::span<const std::uint8_t> bytes) {
    auto image = snip_pin::decode_image_rgba(bytes, snip_pin::kMaxDecodeBytes, kOverlayPictureUse);
    if (!image)
        return std::unexpected(plat::fmt("解码截图失败: {}", image.error()));
    // The record hands out its sizes as signed 32-bit numbers, so larger ones are refused here, as
    // are empty pictures.
    if (image->width == 0 || image->height == 0 || image->width > std::uint32_t{INT32_MAX} ||
        image->height > std::uint32_t{INT32_MAX})
        return std::unexpected("截图为空");
    PreparedCapture capture;
    // Dimming reads the decoded pixels, so it has to come before the image is moved away.
    capture.dimmed = build_dimmed(*image);
    capture.source = std::move(*image);
    return capture;
}

fw::Status open_overlay(plat::Platform& platform, std::string session_id,
                        fw::Result<PreparedCapture> capture) {
    // The old overlay goes first, even when the new capture turns out to have failed, so a failed
    // start leaves no earlier overlay on screen.
    close_snip_overlay(platform);
    if (!capture)
        return std::unexpected(std::move(capture.error()));
    PreparedCapture& image = *capture;
    const auto width = static_cast<std::int32_t>(image.source.width);
    const auto height = static_cast<std::int32_t>(image.source.height);

    // Read once, so that the window's place and the later conversions between screen and image
    // coordinates use the same corner.
    const plat::Point origin = virtual_screen_origin(platform);
    const plat::Rect bounds{origin, {width, height}};
    auto& popups = platform.popups();
    auto window = popups.create(
        plat::PopupSpec{plat::PopupKind::overlay, std::string(kOverlayWindowClass),
                        std::string(kOverlayWindowTitle), bounds, plat::CursorShape::cross},
        snip_overlay_wndproc(platform));
    if (!window) {
        return std::unexpected(plat::fmt("CreateWindowExW 失败: {}", window.error()));
    }

    // The record needs the window's id, so it is stored only after creation. Messages sent during
    // creation find no matching record and get the answers for a window without one.
    SnipOverlayState state;
    state.session_id = std::move(session_id);
    state.dimmed = std::move(image.dimmed);
    state.source = std::move(image.source);
    state.hwnd = *window;
    state.origin = origin;
    {
        auto& slot = snip_overlay_slot();
        std::optional<SnipOverlayState> dropped;
        {
            std::lock_guard lock(slot.mutex);
            dropped = std::move(slot.state);
            slot.state = std::move(state);
        }
        // Announced before the old record is recycled, so that the pool already has the new user
        // when user_closed arrives.
        snip_pin::frame_pool().user_opened();
        recycle(dropped);
    }
    (void)popups.set_cursor(*window, plat::CursorShape::cross);
    // On failure the hidden window keeps its record, so that the next opening or the quit
    // destroys it.
    if (auto drawn = render_snip_overlay(platform); !drawn)
        return drawn;
    (void)popups.show(*window, true);
    (void)popups.set_bounds(*window, bounds);
    (void)popups.bring_to_front(*window);
    return {};
}

}  // namespace

// Touches neither the slot nor a window, so decoding and dimming can be done ahead of opening.
// Running out of memory in either step becomes an error value.
fw::Result<PreparedCapture> prepare_snip_capture(std::span<const std::uint8_t> image) {
    try {
        return prepare(image);
    } catch (const std::bad_alloc&) {
        // The screenshot's pixels could not be held.
        return std::unexpected("CreateDIBSection 失败");
    }
}

// Takes a failed capture as well and returns its error after closing the previous overlay, so
// callers should pass failures on instead of stopping early.
fw::Status open_snip_overlay(plat::Platform& platform, std::string session_id,
                             fw::Result<PreparedCapture> capture) {
    try {
        return open_overlay(platform, std::move(session_id), std::move(capture));
    } catch (const std::bad_alloc&) {
        return std::unexpected("CreateDIBSection 失败");
    }
}

fw::Status open_snip_overlay(plat::Platform& platform, SnipOverlayStartArgs args) {
    auto bytes = strip_data_url_prefix(args.image_base64);
    // Closes the old overlay here too, because this path never reaches the other overload, which
    // would have done it.
    if (!bytes) {
        close_snip_overlay(platform);
        return std::unexpected(std::move(bytes.error()));
    }
    // Each form of the picture is freed once the next exists: the text before decoding, the
    // encoded bytes before the window opens. This keeps large captures from being held several
    // times over.
    args.image_base64.clear();
    args.image_base64.shrink_to_fit();
    auto capture = prepare_snip_capture(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();
    return open_snip_overlay(platform, std::move(args.session_id), std::move(capture));
}

}  // namespace lirn::snip_overlay
