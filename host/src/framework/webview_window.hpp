#pragma once
// A handle to one web-view window, known by its label. Cheap to copy, usable from any thread:
// operations called off the main thread are carried there (and, for those that answer something,
// waited for). Once the window is destroyed every operation answers an error.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/config.hpp"
#include "framework/result.hpp"
#include "platform/monitors.hpp"
#include "platform/types.hpp"
#include "platform/windows.hpp"

namespace fw {

class App;
namespace detail {
struct Runtime;
}

class WebviewWindow {
  public:
    WebviewWindow() = default;
    WebviewWindow(std::shared_ptr<detail::Runtime> rt, std::string label, plat::WindowId id)
        : rt_(std::move(rt)), label_(std::move(label)), id_(id) {}

    const std::string& label() const { return label_; }
    // The platform's window, for platform areas that act on it (bring to front, …).
    plat::WindowId native_id() const { return id_; }
    App app() const;
    // Whether the window still exists.
    bool alive() const;

    // ── queries (physical pixels) ──
    Result<plat::WindowState> state() const;
    Result<bool> is_visible() const;
    Result<bool> is_minimized() const;
    Result<bool> is_maximized() const;
    Result<bool> is_focused() const;
    Result<bool> is_always_on_top() const;
    Result<plat::Size> inner_size() const;
    Result<plat::Size> outer_size() const;
    Result<plat::Point> inner_position() const;
    Result<plat::Point> outer_position() const;
    Result<double> scale_factor() const;
    Result<std::string> title() const;
    Result<Theme> theme() const;
    Result<std::optional<plat::Monitor>> current_monitor() const;

    // ── actions ──
    Status show() const;
    Status hide() const;
    Status set_focus() const;
    Status minimize() const;
    Status unminimize() const;
    Status maximize() const;
    Status unmaximize() const;
    Status center() const;
    // Asks to close: the close request goes to the run-event handler, which may prevent it.
    Status close() const;
    // Closes without a close request.
    Status destroy() const;
    Status set_title(std::string title) const;
    Status set_size(plat::Size inner) const;
    Status set_position(plat::Point outer) const;
    Status set_min_size(std::optional<plat::Size> inner) const;
    Status set_max_size(std::optional<plat::Size> inner) const;
    Status set_always_on_top(bool on) const;
    Status set_decorations(bool on) const;
    Status set_shadow(bool on) const;
    Status set_resizable(bool on) const;
    Status set_fullscreen(bool on) const;
    Status set_skip_taskbar(bool on) const;
    Status set_ignore_cursor_events(bool on) const;
    Status set_theme(std::optional<Theme> theme) const;
    Status set_background_color(std::optional<Rgba> color) const;
    Status start_dragging() const;
    // Un-minimises, shows, raises and activates the window.
    Status bring_to_front() const;

    // ── the web view ──
    // Queues `script` for evaluation in the top frame; an error means it could not be handed to
    // the web view. `done` (optional) gets the outcome on the main thread.
    Status eval(std::string script, std::function<void(Result<std::string>)> done = nullptr) const;
    // Visibility of the web view inside the window (the window stays as it is).
    Status set_webview_visible(bool visible) const;
    Result<bool> is_webview_visible() const;
    Status set_webview_background_color(Rgba color) const;
    Result<std::string> url() const;

    // Emits an event to this window's label (see App::emit_to).
    Status emit(std::string_view event, const Json& payload) const;

  private:
    std::shared_ptr<detail::Runtime> rt_;
    std::string label_;
    plat::WindowId id_ = 0;
};

}  // namespace fw
