#pragma once
// The pinned snip's window procedure as a handler: a message in, the registry and the thread's
// drag record changed under their rules, and the effects to carry out (with no lock held) out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/popups.hpp"
#include "snip_pin/pin_registry.hpp"

namespace lirn::snip_pin {

// One-shot full-quality frame, 90 ms after the last effective wheel step.
inline constexpr std::uint64_t kZoomTimer = 0xD001;
inline constexpr std::chrono::milliseconds kZoomSettle{90};
// Drag follow, from the press until the drag ends.
inline constexpr std::uint64_t kDragTimer = 0xD002;
inline constexpr std::chrono::milliseconds kDragTick{8};
// Posted to the pin's own window after a wheel step: draw the rough frame.
inline constexpr std::uint32_t kFastRenderMessage = plat::wm::kApp + 41;

// Context menu commands.
inline constexpr std::uint32_t kMenuCopy = 1;
inline constexpr std::uint32_t kMenuSave = 2;
inline constexpr std::uint32_t kMenuImport = 3;
inline constexpr std::uint32_t kMenuNotebook = 4;
inline constexpr std::uint32_t kMenuClose = 5;

// The menu, built anew for every right click: "复制", "另存为…", "导入工作记录", "放入笔记本", a
// separator, "关闭".
std::vector<plat::MenuEntry> snip_pin_menu();

namespace pin_effect {
struct SetTimer {
    std::uint64_t timer;
    std::chrono::milliseconds interval;
};
struct KillTimer {
    std::uint64_t timer;
};
// Post kFastRenderMessage to the window.
struct PostFastRender {};
struct Render {
    plat::WindowId window;
    bool fast;
};
// Move the window (topmost, not activated) without redrawing.
struct Move {
    plat::Rect bounds;
};
struct Destroy {};
struct ShowMenu {
    plat::Point screen;
};
// Put the pin's image on the clipboard; "copied" after success, a warning otherwise.
struct Copy {
    SnipPin pin;
};
// Send "snip-pin-action".
struct Emit {
    std::string action;
    SnipPin pin;
};
// The pin no longer draws: it leaves the frame pool, which frees its spare frames once no window
// draws from it.
struct LeaveFramePool {};
}  // namespace pin_effect

using PinEffect =
    std::variant<pin_effect::SetTimer, pin_effect::KillTimer, pin_effect::PostFastRender,
                 pin_effect::Render, pin_effect::Move, pin_effect::Destroy, pin_effect::ShowMenu,
                 pin_effect::Copy, pin_effect::Emit, pin_effect::LeaveFramePool>;

struct PinReaction {
    std::optional<std::int64_t> answer;  // nullopt: the default handling
    std::vector<PinEffect> effects;      // in order
};

// What the handler reads from the desktop.
struct PinInputs {
    std::function<std::optional<plat::Point>(plat::Point client)> client_to_screen;
    std::function<std::optional<plat::Point>()> cursor;
    std::function<bool()> left_button_down;
};

PinReaction on_pin_message(Registry& registry, PinThreadState& thread, plat::WindowId window,
                           const plat::PopupMessage& message, const PinInputs& inputs);

}  // namespace lirn::snip_pin
