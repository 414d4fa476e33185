// The host commands of the main window's drag, run on the main thread: the mode switch, the
// cancel, the follow drag, and the caption press of the main window (its caption hook).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/app.hpp"
#include "framework/result.hpp"
#include "main_window_drag/drag_env.hpp"

namespace lirn::main_window_drag {

// Starts a detached thread under `name`; false when the system refuses one (the text in `error`).
using ThreadStarter =
    std::function<bool(std::string_view name, std::function<void()> body, std::string& error)>;

// Where the commands keep their state and how they start threads: the process's own in the
// host, a private one in tests.
struct DragHost {
    MainWindowDragState& state;
    Pacer& pacer;
    ThreadStarter start_thread;
};

DragHost& drag_host();

// Switches the mode first, then finds the main window, remembers its handle, installs the caption
// hook and starts the title-bar watcher once. A failed watcher start answers an error and the
// next call tries again.
fw::Result<fw::Json> main_window_set_custom_drag(const fw::App& app, bool enabled,
                                                 DragHost& host = drag_host());
// Stops every running drag within one step; the mode stays.
void main_window_drag_cancel(DragHost& host = drag_host());
// Drags the calling window (only `main`) with the cursor while the left button stays down.
fw::Result<fw::Json> main_window_follow_drag(const fw::WebviewWindow& caller,
                                             DragHost& host = drag_host());
// A press on the main window's system caption while custom drag is off: restores the window when
// needed and starts a follower thread. Answers the drag's token or why no drag started.
fw::Result<std::uint64_t> caption_drag_start(const fw::App& app, plat::WindowId id,
                                             DragHost& host = drag_host());

}  // namespace lirn::main_window_drag
