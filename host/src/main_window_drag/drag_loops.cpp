/*
 * Moves a window by polling: read the cursor, subtract the grip, place the corner there, wait,
 * then test again whether the drag is still current. The two follower loops run a job prepared
 * elsewhere, while the watcher detects the press itself and drags within the same pass. They share
 * state with the commands only through atomics, so a stop request takes effect at the next test
 * rather than at once.
 */
#include "main_window_drag/drag_loops.hpp"

#include <thread>

#include "framework/log.hpp"
#include "main_window_drag/caption_zone.hpp"

namespace lirn::main_window_drag {
namespace {

bool left_down(const DragEnv& env) {
    return env.input.button_down(plat::MouseButton::left);
}

void move_step(DragEnv& env, plat::NativeWindow window, plat::Point cursor, plat::Point grip) {
    env.desktop.move(window, {cursor.x - grip.x, cursor.y - grip.y});
}

}  // namespace

std::chrono::steady_clock::time_point SteadyPacer::now() const {
    return std::chrono::steady_clock::now();
}

void SteadyPacer::wait(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void caption_drag_follow_loop(DragEnv env, CaptionDragJob job) {
    // Tested before the first step because a newer drag or a cancel may have come between taking
    // the token and this thread starting.
    if (env.state.current(job.token)) {
        while (left_down(env)) {
            auto cursor = env.input.cursor_position();
            if (!cursor) {
                break;
            }
            move_step(env, job.window, *cursor, job.grip);
            env.pacer.wait(kStepWait);
            if (!env.state.current(job.token)) {
                break;
            }
        }
    }
    fw::log::info(kLogTarget, "[main-drag] system caption drag end token={}", job.token);
}

void follow_drag_loop(DragEnv env, FollowDragJob job) {
    const auto started = env.pacer.now();
    if (env.state.current(job.token)) {
        // The limit is inclusive: a step still begins at exactly 15 s, and the loop ends at the
        // first test after that.
        while (env.pacer.now() - started <= kFollowDragLimit && left_down(env)) {
            auto cursor = env.input.cursor_position();
            if (!cursor) {
                break;
            }
            const plat::Point next{cursor->x - job.grip.x, cursor->y - job.grip.y};
            // Unchanged positions are skipped. `last_position` starts as the window's own corner,
            // so a cursor at rest causes no move at all.
            if (next != job.last_position) {
                env.desktop.move(job.window, next);
                job.last_position = next;
            }
            env.pacer.wait(kStepWait);
            if (!env.state.current(job.token)) {
                break;
            }
        }
    }
    fw::log::info(kLogTarget, "[main-drag] follow-drag end token={}", job.token);
}

std::uint64_t titlebar_watch_pass(DragEnv env, bool& was_down) {
    const bool down = left_down(env);
    const bool pressed = down && !was_down;
    // Stored before any early return, so a rejected press is used up: holding the button and
    // sliding into the caption zone starts no drag.
    was_down = down;
    if (!pressed || !env.state.custom_drag_enabled.load()) {
        return 0;
    }
    const plat::NativeWindow window = env.state.main_hwnd.load();
    if (window == 0 || env.desktop.minimized(window) || env.desktop.maximized(window)) {
        return 0;
    }
    const auto cursor = env.input.cursor_position();
    const auto frame = env.desktop.frame(window);
    if (!cursor || !frame) {
        return 0;
    }
    // The press must be on the main window, not on a window lying above it.
    const bool on_window = env.desktop.under_cursor(window);
    if (!on_window) {
        return 0;
    }
    const int dpi = env.state.main_dpi.load();
    const CaptionPress press{cursor->x - frame->position.x, cursor->y - frame->position.y,
                             frame->size.width};
    // The mode is read again because another thread may have switched it since the first test; a
    // press caught in that gap must meet the narrower rule.
    const bool counts = env.state.custom_drag_enabled.load()
                            ? press_counts(press, dpi)
                            : late_press_counts(press, dpi, on_window);
    if (!counts) {
        return 0;
    }
    const std::uint64_t token = env.state.take_token();
    env.desktop.activate(window);
    fw::log::info(kLogTarget, "[main-drag] native pre-webview drag start token={}", token);
    // The offset measured at the press serves as the grip, so the first step leaves the window
    // where it was if the cursor has not moved.
    const plat::Point grip{press.rel_x, press.rel_y};
    while (env.state.custom_drag_enabled.load() && env.state.current(token) && left_down(env)) {
        auto now = env.input.cursor_position();
        if (!now) {
            break;
        }
        move_step(env, window, *now, grip);
        env.pacer.wait(kStepWait);
    }
    fw::log::info(kLogTarget, "[main-drag] native pre-webview drag end token={}", token);
    // The button counts as still down from this press: the next drag needs a new press.
    return token;
}

void titlebar_drag_watch_loop(DragEnv env) {
    // Kept outside the loop, since a press is recognised only by comparing one pass with the
    // previous one.
    bool was_down = false;
    for (;;) {
        titlebar_watch_pass(env, was_down);
        env.pacer.wait(kWatchPassWait);
    }
}

}  // namespace lirn::main_window_drag
