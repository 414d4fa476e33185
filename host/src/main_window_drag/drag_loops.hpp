// The loops that move the main window with the cursor, each on its own thread, one step every
// 8 ms. Each ends when the left button is up, when the cursor cannot be read, or when
// `drag_token` has moved on; the follow drag also after 15 s, the watcher's drag also when
// custom drag is switched off.
#pragma once

#include <cstdint>

#include "main_window_drag/drag_env.hpp"
#include "platform/types.hpp"

namespace lirn::main_window_drag {

// A drag of the system caption: the grip (cursor minus the window's corner) stays constant.
struct CaptionDragJob {
    plat::NativeWindow window = 0;
    std::uint64_t token = 0;
    plat::Point grip;
};

struct FollowDragJob {
    plat::NativeWindow window = 0;
    std::uint64_t token = 0;
    plat::Point last_position;
    plat::Point grip;
};

void caption_drag_follow_loop(DragEnv env, CaptionDragJob job);
void follow_drag_loop(DragEnv env, FollowDragJob job);

// The title-bar watcher: one pass notices a new press in the caption zone of the main window and,
// when it counts, drags the window on the calling thread until the drag ends. `was_down` carries
// the button state from pass to pass. Answers the token of a drag it ran (0: none).
std::uint64_t titlebar_watch_pass(DragEnv env, bool& was_down);
// Passes forever, 4 ms apart.
[[noreturn]] void titlebar_drag_watch_loop(DragEnv env);

}  // namespace lirn::main_window_drag
