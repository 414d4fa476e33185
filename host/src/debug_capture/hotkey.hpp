// The drag-debug hotkey: Ctrl+Shift+Alt+D, polled every 40 ms on a thread of its own, writes a
// mouse-capture report to the log, releases what can be released and types Escape. It needs no
// window and no message loop, so it works while the page no longer reacts.
#pragma once

#include <memory>

#include "platform/platform.hpp"

namespace lirn::debug_capture {

// One poll: true when Ctrl, Shift, Alt and D are all down now and were not at the previous poll
// (`all_down_before` carries that from poll to poll).
bool hotkey_poll(const plat::Input& input, bool& all_down_before);

// Starts the detached thread "lirn-drag-debug-hotkey"; a failure is dropped (the program runs
// without the hotkey). The thread keeps the platform alive.
void spawn_drag_debug_hotkey(std::shared_ptr<plat::Platform> platform);

}  // namespace lirn::debug_capture
