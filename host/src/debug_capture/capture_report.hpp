// The mouse-capture report: a snapshot, for a drag of the main window that seems stuck, of our
// pointer grab, the left button, the foreground window, who grabs the pointer and the keyboard,
// and every top-level window of our process, with the ones that may lie over the screen and take
// the mouse marked as suspects. Each dump writes the snapshot to the log as "[drag-debug]" lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"
#include "platform/platform.hpp"

namespace lirn::debug_capture {

inline constexpr std::string_view kWinLogTarget = "app_lib::debug_capture::win";

struct CaptureWindowRecord {
    std::string hwnd;  // "0x" + upper-case hexadecimal
    std::string className;
    std::string title;
    bool visible = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    bool topmost = false;
    bool layered = false;
    bool toolWindow = false;
    bool transparent = false;
};

struct CaptureReport {
    std::string captureHwnd = "0x0";
    bool captureReleased = false;
    bool leftDown = false;
    std::vector<CaptureWindowRecord> windows;
    std::vector<CaptureWindowRecord> suspects;
};

// "0x" and the value in upper-case hexadecimal, no leading zeros ("0x0" for none).
std::string hex_handle(std::uint64_t handle);
// Text in double quotes for a log line: quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view text);

// A window that may cover the screen and take the mouse (not one of the web engine's own).
bool classify_capture_window(const CaptureWindowRecord& record);

fw::Json serialize_window_record(const CaptureWindowRecord& record);
fw::Json serialize_report(const CaptureReport& report);

// Takes the snapshot and logs it; never fails. Our pointer grab is read (and, with `release`,
// released) only on the main thread, which owns it; from another thread the report shows none.
// `send_esc` types Escape afterwards, which cancels a window manager's move or a menu.
CaptureReport dump_mouse_capture(plat::Platform& platform, std::string_view reason, bool release,
                                 bool send_esc);

}  // namespace lirn::debug_capture
