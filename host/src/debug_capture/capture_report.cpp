#include "debug_capture/capture_report.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "framework/log.hpp"
#include "platform/desktop_windows.hpp"
#include "platform/input.hpp"

namespace lirn::debug_capture {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool has(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::string hex_digits(std::uint64_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

CaptureWindowRecord record_of(const plat::NativeWindowInfo& info) {
    CaptureWindowRecord r;
    r.hwnd = hex_handle(info.handle);
    r.className = info.class_name;
    r.title = info.title;
    r.visible = info.visible;
    r.width = info.frame.size.width;
    r.height = info.frame.size.height;
    r.left = info.frame.position.x;
    r.top = info.frame.position.y;
    r.topmost = info.topmost;
    r.layered = info.layered;
    r.toolWindow = info.tool_window;
    r.transparent = info.transparent;
    return r;
}

const char* yes_no(bool value) {
    return value ? "true" : "false";
}

void warn_line(const std::string& line) {
    if (fw::log::enabled(fw::log::Level::Warn)) {
        fw::log::write(fw::log::Level::Warn, kWinLogTarget, line);
    }
}

}  // namespace

std::string hex_handle(std::uint64_t handle) {
    return "0x" + hex_digits(handle);
}

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{" + lower_ascii(hex_digits(c)) + "}";
                } else if (c == 0xC2 && i + 1 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                    // U+0080 to U+009F, the second set of control characters.
                    out += "\\u{" + lower_ascii(hex_digits(text[i + 1] & 0xFF)) + "}";
                    ++i;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

bool classify_capture_window(const CaptureWindowRecord& record) {
    const std::string class_name = lower_ascii(record.className);
    for (std::string_view engine : {"chrome", "webview", "intermediate", "d3d"}) {
        if (has(class_name, engine)) {
            return false;
        }
    }
    if (record.layered &&
        static_cast<std::int64_t>(record.width) * static_cast<std::int64_t>(record.height) >
            799'999) {
        return true;
    }
    if (record.topmost) {
        return true;
    }
    const std::string title = lower_ascii(record.title);
    return has(title, "截图") || has(title, "snip");
}

fw::Json serialize_window_record(const CaptureWindowRecord& r) {
    return fw::Json{{"hwnd", r.hwnd},
                    {"className", r.className},
                    {"title", r.title},
                    {"visible", r.visible},
                    {"width", r.width},
                    {"height", r.height},
                    {"left", r.left},
                    {"top", r.top},
                    {"topmost", r.topmost},
                    {"layered", r.layered},
                    {"toolWindow", r.toolWindow},
                    {"transparent", r.transparent}};
}

fw::Json serialize_report(const CaptureReport& report) {
    fw::Json windows = fw::Json::array();
    for (const auto& w : report.windows) {
        windows.push_back(serialize_window_record(w));
    }
    fw::Json suspects = fw::Json::array();
    for (const auto& w : report.suspects) {
        suspects.push_back(serialize_window_record(w));
    }
    return fw::Json{{"captureHwnd", report.captureHwnd},
                    {"captureReleased", report.captureReleased},
                    {"leftDown", report.leftDown},
                    {"windows", std::move(windows)},
                    {"suspects", std::move(suspects)}};
}

CaptureReport dump_mouse_capture(plat::Platform& platform, std::string_view reason, bool release,
                                 bool send_esc) {
    auto& desktop = platform.desktop_windows();
    auto& input = platform.input();
    const bool on_main_thread = platform.loop().is_main_thread();

    CaptureReport report;
    for (const auto& info : desktop.own_windows()) {
        // A window of one pixel or less is a helper, not something that can hold the mouse.
        if (info.frame.size.width <= 1 || info.frame.size.height <= 1) {
            continue;
        }
        report.windows.push_back(record_of(info));
    }
    plat::NativeWindow capture = on_main_thread ? desktop.own_pointer_grab() : 0;
    report.leftDown = input.button_down(plat::MouseButton::left);
    if (release && capture != 0) {
        desktop.release_own_pointer_grab();
        capture = desktop.own_pointer_grab();
        report.captureReleased = true;
    }
    for (const auto& w : report.windows) {
        if (classify_capture_window(w)) {
            report.suspects.push_back(w);
        }
    }
    report.captureHwnd = hex_handle(capture);

    warn_line(
        fw::fmt("[drag-debug] reason={} capture={} released={} leftDown={} windows={} "
                "suspects={}",
                reason, report.captureHwnd, yes_no(report.captureReleased), yes_no(report.leftDown),
                report.windows.size(), report.suspects.size()));

    // X keeps no cursor clip that a client could read or lift: the confinement of a pointer grab
    // shows as the grab in the GUI line, and ends with it.
    const plat::Point cursor = input.cursor_position().value_or(plat::Point{});
    const plat::ForegroundWindow fg = desktop.foreground();
    warn_line(
        fw::fmt("[drag-debug] SYS cursor={},{} clipOk={} clip={},{},{},{} fg=0x{} pid={} "
                "tid={} class={} title={}",
                cursor.x, cursor.y, "false", 0, 0, 0, 0, hex_digits(fg.handle), fg.pid, 0,
                quoted_text(fg.class_name), quoted_text(fg.title)));

    // A pointer grab while the button is up is what a stuck move loop or menu looks like; a
    // keyboard grab belongs to a menu.
    const plat::GrabState grabs = desktop.grabs();
    const bool in_move_size = grabs.pointer_grabbed;
    const bool in_menu = grabs.keyboard_grabbed;
    const unsigned flags = (in_move_size ? 0x2u : 0u) | (in_menu ? 0x4u : 0u);
    warn_line(
        fw::fmt("[drag-debug] GUI ok={} flags=0x{} inMoveSize={} inMenu={} sysMenu={} "
                "popupMenu={} caretBlink={} hwndCapture=0x{} hwndMoveSize=0x{} "
                "hwndActive=0x{} hwndFocus=0x{}",
                yes_no(grabs.readable), hex_digits(flags), yes_no(in_move_size), yes_no(in_menu),
                "false", "false", "false", hex_digits(capture), "0", hex_digits(fg.handle),
                hex_digits(grabs.focus)));
    const bool left_down_now = input.button_down(plat::MouseButton::left);
    if (in_move_size && !left_down_now) {
        warn_line(
            "[drag-debug] STUCK_HINT inMoveSize=true but leftDown=false (system drag modal "
            "loop without button)");
    }
    for (const auto& w : report.windows) {
        warn_line(
            fw::fmt("[drag-debug] WIN hwnd={} class={} {}x{} at={},{} vis={} topmost={} "
                    "layered={} tool={} transparent={} title={}",
                    w.hwnd, w.className, w.width, w.height, w.left, w.top, yes_no(w.visible),
                    yes_no(w.topmost), yes_no(w.layered), yes_no(w.toolWindow),
                    yes_no(w.transparent), quoted_text(w.title)));
    }
    for (const auto& w : report.suspects) {
        warn_line(
            fw::fmt("[drag-debug] SUSPECT hwnd={} class={} {}x{} at={},{} vis={} "
                    "topmost={} layered={} title={}",
                    w.hwnd, w.className, w.width, w.height, w.left, w.top, yes_no(w.visible),
                    yes_no(w.topmost), yes_no(w.layered), quoted_text(w.title)));
    }
    if (send_esc) {
        desktop.tap_key(0x1B);
        warn_line("[drag-debug] sent Esc after dump (try cancel system drag)");
    }
    return report;
}

}  // namespace lirn::debug_capture
