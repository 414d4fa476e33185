/*
 * Turns drag requests into detached threads. Each request reads the cursor and window frame on the
 * calling thread, takes a token that ends any older drag, and hands a loop a job holding the
 * handle, token and grip. Switching the mode must come before a caption press can be taken,
 * because it stores the handle and DPI and installs the hook that leads to `caption_drag_start`.
 * The size of the restored window is remembered along the way, so a later drag can shrink a
 * maximised window to it.
 */
#include "main_window_drag/drag_commands.hpp"

#include <cmath>
#include <system_error>
#include <thread>

#include "framework/detail/runtime.hpp"
#include "framework/log.hpp"
#include "main_window_drag/caption_zone.hpp"
#include "main_window_drag/drag_loops.hpp"
#include "platform/platform.hpp"
#include "platform/thread_name.hpp"
#include "platform/windows.hpp"

namespace lirn::main_window_drag {
namespace {

// std::thread reports a refused start by throwing; this turns it into false and a text, so a
// caller can undo what it had claimed.
bool start_detached(std::string_view name, std::function<void()> body, std::string& error) {
    try {
        // The name is copied into a string because the view's characters may be gone by the time
        // the new thread reads them.
        std::thread([name = std::string(name), body = std::move(body)] {
            plat::set_current_thread_name(name);
            body();
        }).detach();
        return true;
    } catch (const std::system_error& e) {
        error = e.what();
        return false;
    }
}

// A drag thread keeps the platform alive: it may outlive the application's own reference.
std::shared_ptr<plat::Platform> platform_of(const fw::App& app) {
    return app.runtime()->platform;
}

// The result holds only references. A thread given it must also hold `platform_of(app)`, and the
// host's pacer and state must outlive that thread.
DragEnv env_of(const fw::App& app, DragHost& host) {
    auto& platform = app.platform();
    return DragEnv{platform.input(), platform.desktop_windows(), host.pacer, host.state};
}

// The size the main window had when last seen restored, for a drag that restores it.
std::atomic<int> normal_width{0};
// Zero means no restored size has been seen yet. Both values belong to the process, not to a
// DragHost, so separate hosts share them.
std::atomic<int> normal_height{0};

// A maximised or minimised frame is skipped, since storing it would replace the size a drag should
// restore to. An unreadable frame keeps the old values.
void remember_normal_size(plat::DesktopWindows& desktop, plat::NativeWindow window) {
    if (desktop.maximized(window) || desktop.minimized(window)) {
        return;
    }
    if (auto frame = desktop.frame(window)) {
        normal_width = frame->size.width;
        normal_height = frame->size.height;
    }
}

}  // namespace

MainWindowDragState& drag_state() {
    static MainWindowDragState state;
    return state;
}

DragHost& drag_host() {
    // Both objects are static because detached loops keep references to the pacer and the state
    // after the command has returned.
    static SteadyPacer pacer;
    static DragHost host{drag_state(), pacer, start_detached};
    return host;
}

fw::Result<fw::Json> main_window_set_custom_drag(const fw::App& app, bool enabled, DragHost& host) {
    MainWindowDragState& state = host.state;
    state.custom_drag_enabled = enabled;
    const auto main = app.get_webview_window("main");
    if (!main) {
        return std::unexpected(std::string("找不到主窗口"));
    }
    auto& platform = app.platform();
    const auto handle = platform.desktop_windows().native_handle(main->native_id());
    if (!handle) {
        return std::unexpected("hwnd: " + handle.error());
    }
    state.main_hwnd = *handle;
    // A scale of 1.25 gives 120 DPI. If the scale cannot be read, the previous DPI stays in force.
    if (auto scale = main->scale_factor()) {
        state.main_dpi = static_cast<int>(std::lround(96.0 * *scale));
    }
    remember_normal_size(platform.desktop_windows(), *handle);
    // The exchange claims the installation, so later calls leave the hook alone; it reads the mode
    // at each press and needs no reinstalling.
    if (!state.caption_hooked.exchange(true)) {
        const plat::WindowId id = main->native_id();
        // The platform keeps the hook, so the hook holds the runtime weakly: a strong handle
        // would make a cycle that keeps the platform and the runtime alive after the app ends.
        std::weak_ptr<fw::detail::Runtime> weak_runtime = app.runtime();
        platform.windows().set_caption_hook(id, [weak_runtime, id, &host] {
            if (host.state.custom_drag_enabled.load()) {
                return false;  // the system's own move
            }
            auto runtime = weak_runtime.lock();
            if (!runtime) {
                return false;
            }
            (void)caption_drag_start(fw::App(std::move(runtime)), id, host);
            // The press is reported as taken even when the drag was rejected; the rejection has
            // been logged by then.
            return true;
        });
    }
    // The flag is claimed before the start so a second call cannot add another watcher, and is
    // given back below if the thread is refused.
    if (!state.titlebar_watch_started.exchange(true)) {
        const DragEnv env = env_of(app, host);
        std::string error;
        if (!host.start_thread(
                "lirn-main-titlebar-watch",
                [env, keep = platform_of(app)] { titlebar_drag_watch_loop(env); }, error)) {
            state.titlebar_watch_started = false;
            fw::log::error(kLogTarget, "[main-drag] native watcher start failed: {}", error);
            return std::unexpected(std::string("failed to spawn native titlebar watcher"));
        }
    }
    fw::log::info(kLogTarget, "[main-drag] native watcher custom={} hwnd={}",
                  enabled ? "true" : "false", static_cast<std::int64_t>(*handle));
    return fw::Json(nullptr);
}

void main_window_drag_cancel(DragHost& host) {
    // Moves the counter past every token handed out so far without giving the new value to any
    // drag.
    host.state.drag_token.fetch_add(1);
}

fw::Result<fw::Json> main_window_follow_drag(const fw::WebviewWindow& caller, DragHost& host) {
    if (caller.label() != "main") {
        return std::unexpected(std::string("main_window_follow_drag 仅允许 main 窗口"));
    }
    const fw::App app = caller.app();
    const DragEnv env = env_of(app, host);
    // The button may be released before the command arrives; that is a success with nothing to do,
    // not an error.
    if (!env.input.button_down(plat::MouseButton::left)) {
        return fw::Json(nullptr);
    }
    const auto handle = env.desktop.native_handle(caller.native_id());
    if (!handle) {
        return std::unexpected("hwnd: " + handle.error());
    }
    const auto cursor = env.input.cursor_position();
    if (!cursor) {
        return std::unexpected(std::string("GetCursorPos 失败"));
    }
    const auto frame = env.desktop.frame(*handle);
    if (!frame) {
        return std::unexpected(std::string("GetWindowRect 失败"));
    }
    // Taken only after every read has succeeded, so a failed read leaves a running drag alone. A
    // refused thread start comes later and has already ended the older drag.
    const std::uint64_t token = host.state.take_token();
    const FollowDragJob job{*handle,
                            token,
                            frame->position,
                            {cursor->x - frame->position.x, cursor->y - frame->position.y}};
    std::string error;
    if (!host.start_thread(
            "lirn-main-follow-drag",
            [env, job, keep = platform_of(app)] { follow_drag_loop(env, job); }, error)) {
        return std::unexpected("spawn drag thread: " + error);
    }
    fw::log::info(kLogTarget, "[main-drag] follow-drag start token={}", token);
    return fw::Json(nullptr);
}

fw::Result<std::uint64_t> caption_drag_start(const fw::App& app, plat::WindowId id,
                                             DragHost& host) {
    auto reject = [](std::string why) -> fw::Result<std::uint64_t> {
        fw::log::warn(kLogTarget, "[main-drag] system caption drag rejected: {}", why);
        return std::unexpected(std::move(why));
    };
    const DragEnv env = env_of(app, host);
    auto& windows = app.platform().windows();
    const auto handle = env.desktop.native_handle(id);
    const auto cursor = env.input.cursor_position();
    // Without a handle there is no window to ask; the placeholder result is never used, because
    // `!handle` is tested first.
    const auto frame = handle ? env.desktop.frame(*handle) : plat::Result<plat::Rect>();
    if (!handle || !cursor || !frame) {
        return reject("cannot read caption drag origin");
    }
    plat::Point grip{cursor->x - frame->position.x, cursor->y - frame->position.y};
    // Restoring is requested but this press is given up, since the frame read above is not the one
    // the window will have once restored.
    if (env.desktop.minimized(*handle)) {
        (void)windows.unminimize(id);
        return reject("window is still restoring from minimized state");
    }
    if (env.desktop.maximized(*handle)) {
        plat::Size restored{normal_width.load(), normal_height.load()};
        // With no remembered size, the maximised frame's own size stands in, and the grip keeps
        // the cursor's actual offset across the width.
        if (restored.width <= 0 || restored.height <= 0) {
            restored = frame->size;
        }
        grip = restored_grip(cursor->x, frame->position.x, frame->size.width, restored,
                             host.state.main_dpi.load());
        // With the cursor at (480, 10), a maximised frame 1920 wide at the origin and a remembered
        // width of 800 at 96 DPI, the grip is (200, 16) and the corner goes to (280, -6).
        if (!windows.unmaximize(id) ||
            !windows.set_position(id, {cursor->x - grip.x, cursor->y - grip.y})) {
            return reject("cannot restore maximized window for drag");
        }
    } else {
        remember_normal_size(env.desktop, *handle);
    }
    const std::uint64_t token = host.state.take_token();
    env.desktop.activate(*handle);
    const CaptionDragJob job{*handle, token, grip};
    std::string error;
    if (!host.start_thread(
            "lirn-system-caption-drag",
            [env, job, keep = platform_of(app)] { caption_drag_follow_loop(env, job); }, error)) {
        return reject("spawn system caption drag: " + error);
    }
    fw::log::info(kLogTarget, "[main-drag] system caption drag start token={}", token);
    return token;
}

}  // namespace lirn::main_window_drag
