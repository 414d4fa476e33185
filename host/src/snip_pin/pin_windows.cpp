/*
 * Turns a snip's base64 PNG into a layered window, keeps its record in the registry and redraws it
 * on demand. Window messages enter through the procedure, which asks the handler for a reaction
 * and then carries out its effects one by one. The registry's mutex is held only to read or change
 * records and is released before drawing or calling the window system. Frames are composed from
 * pixels shared by reference, and the buffers handed back when a frame is pushed go to the frame
 * pool.
 */
#include "snip_pin/pin_windows.hpp"

#include <type_traits>
#include <utility>

#include "framework/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/fmt.hpp"
#include "platform/input.hpp"
#include "snip_pin/frame_pool.hpp"
#include "snip_pin/pin_drawing.hpp"
#include "snip_pin/pin_proc.hpp"
#include "text/base64.hpp"
#include "text/trim.hpp"

namespace lirn::snip_pin {
namespace {

// Copies the ids so that callers can walk them with the mutex released. Destroying a window ends
// in its record being removed, which must not happen under a loop over the map itself.
std::vector<plat::WindowId> all_pin_windows() {
    auto& registry = snip_pin::registry();
    std::lock_guard lock(registry.mutex);
    std::vector<plat::WindowId> windows;
    windows.reserve(registry.pins.size());
    for (const auto& [id, pin] : registry.pins)
        windows.push_back(id);
    return windows;
}

// Takes the effect by value: what it holds (a closed pin's pixels) is gone before the next one.
void perform(plat::Platform& platform, plat::WindowId window, PinEffect effect) {
    auto& popups = platform.popups();
    // Results of timers, posts, moves and redraws are dropped, so one failed effect does not stop
    // those after it. Render names its own window because a change of look can concern other pins;
    // the remaining window effects act on the one that got the message.
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, pin_effect::SetTimer>) {
                (void)popups.set_timer(window, e.timer, e.interval);
            } else if constexpr (std::is_same_v<E, pin_effect::KillTimer>) {
                popups.kill_timer(window, e.timer);
            } else if constexpr (std::is_same_v<E, pin_effect::PostFastRender>) {
                (void)popups.post(window, {kFastRenderMessage, 0, 0});
            } else if constexpr (std::is_same_v<E, pin_effect::Render>) {
                (void)render_snip_pin(platform, e.window, e.fast);
            } else if constexpr (std::is_same_v<E, pin_effect::Move>) {
                (void)popups.set_bounds(window, e.bounds);
            } else if constexpr (std::is_same_v<E, pin_effect::Destroy>) {
                (void)popups.destroy(window);
            } else if constexpr (std::is_same_v<E, pin_effect::ShowMenu>) {
                (void)popups.show_menu(window, e.screen, snip_pin_menu());
            } else if constexpr (std::is_same_v<E, pin_effect::Copy>) {
                // The effect carries its own copy of the pin, so no registry lookup is needed and
                // the copy works even if the record has gone. Its PNG bytes must be set, as they
                // are dereferenced without a check.
                auto copied = copy_snip_pin_to_clipboard(platform, *e.pin.png_bytes);
                if (copied) {
                    emit_snip_pin_action("copied", e.pin);
                } else {
                    fw::log::write(fw::log::Level::Warn, kPinLogTarget,
                                   plat::fmt("贴图复制失败: {}", copied.error()));
                }
            } else if constexpr (std::is_same_v<E, pin_effect::Emit>) {
                emit_snip_pin_action(e.action, e.pin);
            } else if constexpr (std::is_same_v<E, pin_effect::LeaveFramePool>) {
                // Balances the user_opened call made when the pin was registered; the pool's count
                // of users depends on one call for each.
                frame_pool().user_closed();
            }
        },
        effect);
}

}  // namespace

AppHandleSlot& snip_pin_app_handle() {
    static AppHandleSlot slot;
    return slot;
}

void emit_snip_pin_action(std::string_view action, const SnipPin& pin) {
    const auto app = snip_pin_app_handle().get();
    if (!app)
        return;
    // The size sent is the image's own at zoom 1, whatever the window currently shows. A pin
    // without PNG bytes is reported with an empty picture string.
    const auto payload = snip_pin_action_json(
        {action, pin.pin_id, pin.session_id,
         pin.png_bytes ? text::encode_base64(*pin.png_bytes) : std::string(),
         static_cast<std::uint32_t>(pin.width), static_cast<std::uint32_t>(pin.height)});
    (void)app->emit(kPinActionEvent, payload);
}

plat::PopupProc snip_pin_wndproc(plat::Platform& platform) {
    // The platform is captured by reference and must outlive every window that holds this
    // procedure.
    return [&platform](plat::WindowId window,
                       const plat::PopupMessage& message) -> std::optional<std::int64_t> {
        // These callbacks refer to the arguments of this call, so they may be used only until it
        // returns.
        PinInputs inputs{
            .client_to_screen = [&](plat::Point client) -> std::optional<plat::Point> {
                auto screen = platform.popups().client_to_screen(window, client);
                if (!screen)
                    return std::nullopt;
                return *screen;
            },
            .cursor = [&]() -> std::optional<plat::Point> {
                auto position = platform.input().cursor_position();
                if (!position)
                    return std::nullopt;
                return *position;
            },
            .left_button_down =
                [&] { return platform.input().button_down(plat::MouseButton::left); },
        };
        // Nothing may unwind into the window system's C code.
        try {
            // The handler has finished with the registry when it returns, so an effect may cause
            // another message or lock the registry itself without a deadlock.
            PinReaction reaction =
                on_pin_message(registry(), pin_thread_state(), window, message, inputs);
            for (auto& effect : reaction.effects)
                perform(platform, window, std::move(effect));
            return reaction.answer;
        } catch (const std::exception& e) {
            fw::log::write(fw::log::Level::Warn, kPinLogTarget,
                           plat::fmt("pin window message {} failed: {}", message.id, e.what()));
            // An exception skips the remaining effects. Zero counts as an answer, whereas nullopt
            // would ask for the default handling.
            return 0;
        }
    };
}

namespace {

fw::Result<std::uint64_t> create_pin(plat::Platform& platform, SnipPinShowArgs args) {
    auto& popups = platform.popups();
    auto& registry = snip_pin::registry();

    // This is a view into args.png_base64, not a copy, so it must not be used once that string is
    // cleared below.
    std::string_view text = lirn::text::trim_whitespace(args.png_base64);
    constexpr std::string_view kPngPrefix = "data:image/png;base64,";
    if (text.starts_with(kPngPrefix))
        text.remove_prefix(kPngPrefix.size());
    auto png = text::decode_base64_strict(text);
    if (!png)
        return std::unexpected(plat::fmt("png base64 无效: {}", png.error()));
    // The text is about a third larger than the bytes it encodes, so 30 MB of PNG arrive as some
    // 40 MB of base64. Releasing it now keeps it from adding to the peak while the pixels are
    // decoded; clear alone would keep the capacity.
    args.png_base64.clear();
    args.png_base64.shrink_to_fit();

    auto image = decode_snip_image(*png, kPinPictureUse);
    if (!image)
        return std::unexpected(std::move(image.error()));
    const auto width = static_cast<std::int32_t>(image->width);
    const auto height = static_cast<std::int32_t>(image->height);
    // Also refuses a size whose top bit is set, since the conversion to a signed number makes it
    // negative.
    if (width <= 0 || height <= 0)
        return std::unexpected("贴图为空");

    // The number is taken before the window exists, so a failed creation leaves a gap in the ids.
    // The counter is atomic and needs no lock.
    const std::uint64_t pin_id = registry.next_pin_id.fetch_add(1);
    const plat::Rect bounds =
        snip_pin_window_rect(args.screen_x, args.screen_y, width, height, 1.0f);

    // The window comes first because its id is the registry key. Messages that arrive while it is
    // being created therefore find no record under it.
    auto window = popups.create(
        plat::PopupSpec{plat::PopupKind::pin, std::string(kPinWindowClass),
                        std::string(kPinWindowTitle), bounds, plat::CursorShape::arrow},
        snip_pin_wndproc(platform));
    if (!window)
        return std::unexpected(plat::fmt("CreateWindowExW 失败: {}", window.error()));

    // The new pin is the active one; the older pins turn grey.
    std::vector<plat::WindowId> older;
    {
        std::lock_guard lock(registry.mutex);
        // Runs before the new pin is inserted, so the list holds only the others. Every one is
        // listed, including those already grey, and is redrawn at the end.
        for (auto& [id, pin] : registry.pins) {
            pin.active = false;
            older.push_back(id);
        }
    }

    // Held here as well as in the record: the pin is moved into the registry, and the first frame
    // is composed from this reference without the lock.
    auto source = std::make_shared<const RgbaImage>(std::move(*image));
    SnipPin pin{
        .pin_id = pin_id,
        .session_id = std::move(args.session_id),
        .png_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)),
        .source_rgba = source,
        .premultiplied_bgra =
            std::make_shared<const std::vector<std::uint8_t>>(premultiply_bgra(source->pixels)),
        .width = width,
        .height = height,
        .scale = 1.0f,
        .image_x = args.screen_x,
        .image_y = args.screen_y,
        .active = true,
    };
    {
        std::lock_guard lock(registry.mutex);
        // Should a record still stand under a reused window id, it is replaced by the new pin
        // instead of blocking it.
        registry.pins.insert_or_assign(*window, std::move(pin));
    }
    frame_pool().user_opened();  // until its window's destruction removes the record

    auto frame = compose_full_pin_frame(*source, 1.0f, true);
    if (!frame)
        return std::unexpected(std::move(frame.error()));
    // The picture is pushed before the window is shown, so it does not appear empty.
    auto pushed = popups.set_content(*window, bounds, std::move(frame->bytes));
    if (!pushed)
        return std::unexpected(plat::fmt("UpdateLayeredWindow 失败: {}", pushed.error()));
    frame_pool().give(std::move(*pushed));
    (void)popups.show(*window, false);
    (void)popups.set_bounds(*window, bounds);
    (void)popups.raise(*window);

    // Done last, with the new pin already visible. A failed redraw of an older pin does not make
    // the creation fail.
    for (auto id : older)
        (void)render_snip_pin(platform, id, false);
    return pin_id;
}

}  // namespace

fw::Result<std::uint64_t> create_snip_pin_window(plat::Platform& platform, SnipPinShowArgs args) {
    try {
        // Memory can run out at several steps, from decoding to composing the frame, and each such
        // failure becomes an ordinary error answer here.
        return create_pin(platform, std::move(args));
    } catch (const std::bad_alloc&) {
        // The pixels of a picture this large could not be held.
        return std::unexpected("CreateDIBSection 失败");
    }
}

fw::Status render_snip_pin(plat::Platform& platform, plat::WindowId window, bool fast) {
    // Only partly filled below: pin_id, session_id and png_bytes keep their defaults, so this copy
    // serves drawing and must not be reported or copied to the clipboard.
    SnipPin pin;
    {
        auto& registry = snip_pin::registry();
        std::lock_guard lock(registry.mutex);
        auto it = registry.pins.find(window);
        if (it == registry.pins.end())
            return std::unexpected("贴图不存在");
        const SnipPin& p = it->second;
        // Numbers and references only; the pixels are drawn after the lock is released.
        pin.width = p.width;
        pin.height = p.height;
        pin.scale = p.scale;
        pin.image_x = p.image_x;
        pin.image_y = p.image_y;
        pin.active = p.active;
        // Holding these references keeps the pixels alive even if the pin is closed while its
        // frame is drawn.
        pin.source_rgba = p.source_rgba;
        pin.premultiplied_bgra = p.premultiplied_bgra;
    }
    const plat::Rect bounds =
        snip_pin_window_rect(pin.image_x, pin.image_y, pin.width, pin.height, pin.scale);
    // The rough frame starts from the premultiplied copy and the full one from the source pixels.
    // Both use the scale read under the lock, as does the rectangle, so frame and window agree in
    // size.
    auto frame = fast ? compose_fast_pin_frame(*pin.premultiplied_bgra, pin.width, pin.height,
                                               zoomed_length(pin.width, pin.scale),
                                               zoomed_length(pin.height, pin.scale), pin.active)
                      : compose_full_pin_frame(*pin.source_rgba, pin.scale, pin.active);
    if (!frame)
        return std::unexpected(std::move(frame.error()));
    // Pushing the frame also places the window at its rectangle.
    auto pushed = platform.popups().set_content(window, bounds, std::move(frame->bytes));
    if (!pushed)
        return std::unexpected(plat::fmt("UpdateLayeredWindow 失败: {}", pushed.error()));
    frame_pool().give(std::move(*pushed));
    return {};
}

void set_snip_pins_hidden(plat::Platform& platform, bool hidden) {
    auto& popups = platform.popups();
    // A hidden pin keeps its record, position and zoom, so showing it again needs no redraw. The
    // false passed to show leaves the activation where it is.
    for (auto window : all_pin_windows()) {
        if (hidden) {
            (void)popups.hide(window);
        } else {
            (void)popups.show(window, false);
        }
    }
}

void close_all_snip_pins(plat::Platform& platform) {
    auto& popups = platform.popups();
    for (auto window : all_pin_windows())
        (void)popups.destroy(window);
}

// Needs only the PNG bytes, not a pin or its window, and always yields the picture without zoom or
// margin.
fw::Status copy_snip_pin_to_clipboard(plat::Platform& platform,
                                      const std::vector<std::uint8_t>& png_bytes) {
    // The clipboard takes a copy of the pixels.
    auto image = decode_snip_image(png_bytes, PictureUse{1, 0, 0});
    if (!image)
        return std::unexpected(std::move(image.error()));
    return platform.clipboard().write_image(
        plat::ClipboardImage{image->width, image->height, std::move(image->pixels)});
}

}  // namespace lirn::snip_pin
