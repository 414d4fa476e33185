/*
 * A detached thread sleeps, polls the four keys through hotkey_poll and dumps the capture report
 * on the poll that first finds them all down. The loop has no exit, so the thread lasts as long as
 * the process. The flag owned by the loop is the only state kept between polls.
 */
#include "debug_capture/hotkey.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "debug_capture/capture_report.hpp"
#include "framework/log.hpp"
#include "platform/input.hpp"
#include "platform/thread_name.hpp"

namespace lirn::debug_capture {
namespace {

constexpr plat::VirtualKey kControl = 0x11;
constexpr plat::VirtualKey kShift = 0x10;
constexpr plat::VirtualKey kAlt = 0x12;
constexpr plat::VirtualKey kD = 0x44;

[[noreturn]] void drag_debug_hotkey_loop(plat::Platform& platform) {
    fw::log::info(kWinLogTarget,
                  "[drag-debug] hotkey watcher ready: Ctrl+Shift+Alt+D → "
                  "dump+ReleaseCapture+Esc → lirn-host.log");
    bool all_down_before = false;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (hotkey_poll(platform.input(), all_down_before)) {
            (void)dump_mouse_capture(platform, "hotkey-ctrl-shift-alt-d", true, true);
        }
    }
}

}  // namespace

bool hotkey_poll(const plat::Input& input, bool& all_down_before) {
    for (plat::VirtualKey modifier : {kControl, kShift, kAlt}) {
        // A modifier found up clears the flag even while D stays down, so pressing it again
        // completes a new combination.
        if (!input.key_down(modifier)) {
            all_down_before = false;
            return false;
        }
    }
    const bool d_down = input.key_down(kD);
    // With the modifiers down the flag follows D: holding D gives no second true, and a poll that
    // sees D up arms the next press.
    if (all_down_before || !d_down) {
        all_down_before = d_down;
        return false;
    }
    all_down_before = true;
    return true;
}

void spawn_drag_debug_hotkey(std::shared_ptr<plat::Platform> platform) {
    try {
        std::thread([platform = std::move(platform)] {
            plat::set_current_thread_name("lirn-drag-debug-hotkey");
            drag_debug_hotkey_loop(*platform);
        }).detach();
    } catch (const std::system_error&) {
        // The program runs without the hotkey.
    }
}

}  // namespace lirn::debug_capture
