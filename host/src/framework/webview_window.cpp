/*
 * Turns calls on a window handle into calls on the platform's window, web-view and monitor
 * services. A handle holds the runtime, a label and a window id; most operations first refuse a
 * handle without a runtime, then pass label, id and a small lambda to the runtime's `with_window`
 * or `query_window`, and the lambda makes the platform call. Simple properties are read from one
 * snapshot fetched by `state()`, while monitor, page address and web-view visibility have queries
 * of their own. Three macros generate the uniform methods, and those with an extra step are
 * written out.
 */
#include "framework/webview_window.hpp"

#include "framework/app.hpp"
#include "framework/detail/runtime.hpp"

namespace fw {
namespace {

using detail::Runtime;

}  // namespace

// Works on an empty handle too: the null runtime is simply passed on to the `App`.
App WebviewWindow::app() const {
    return App(rt_);
}

// Compares the id as well as the label, because a label can be used again. If `notes` had id 3 and
// was closed and opened again as id 5, the old handle finds a record but still answers false.
bool WebviewWindow::alive() const {
    if (!rt_) {
        return false;
    }
    auto rec = rt_->record_by_label(label_);
    return rec && rec->id == id_;
}

// Generates an action without arguments. `call` is pasted into the lambda, so it has to use the
// names `rt` and `id` as they are declared there. The lambda captures the runtime as a plain
// pointer and nothing of the handle, so the handle itself may go away, but the runtime has to
// exist when the lambda runs.
#define LIRN_WINDOW_ACTION(name, call)                                                  \
    Status WebviewWindow::name() const {                                                \
        if (!rt_) {                                                                     \
            return std::unexpected(detail::window_not_found(label_));                   \
        }                                                                               \
        auto* rt = rt_.get();                                                           \
        return rt_->with_window(label_, id_, [rt](plat::WindowId id) { return call; }); \
    }

// A new action takes one line here and a declaration in the class. The setters further down follow
// the same scheme, with the argument captured by copy as `value`.
LIRN_WINDOW_ACTION(show, rt->windows.show(id))
LIRN_WINDOW_ACTION(hide, rt->windows.hide(id))
LIRN_WINDOW_ACTION(set_focus, rt->windows.focus(id))
LIRN_WINDOW_ACTION(minimize, rt->windows.minimize(id))
LIRN_WINDOW_ACTION(unminimize, rt->windows.unminimize(id))
LIRN_WINDOW_ACTION(maximize, rt->windows.maximize(id))
LIRN_WINDOW_ACTION(unmaximize, rt->windows.unmaximize(id))
LIRN_WINDOW_ACTION(center, rt->windows.center(id))
LIRN_WINDOW_ACTION(destroy, rt->windows.destroy(id))
LIRN_WINDOW_ACTION(start_dragging, rt->windows.start_dragging(id))
LIRN_WINDOW_ACTION(bring_to_front, rt->windows.bring_to_front(id))

#undef LIRN_WINDOW_ACTION

#define LIRN_WINDOW_SETTER(name, type, call)                                                   \
    Status WebviewWindow::name(type value) const {                                             \
        if (!rt_) {                                                                            \
            return std::unexpected(detail::window_not_found(label_));                          \
        }                                                                                      \
        auto* rt = rt_.get();                                                                  \
        return rt_->with_window(label_, id_, [rt, value](plat::WindowId id) { return call; }); \
    }

LIRN_WINDOW_SETTER(set_title, std::string, rt->windows.set_title(id, value))
LIRN_WINDOW_SETTER(set_size, plat::Size, rt->windows.set_size(id, value))
LIRN_WINDOW_SETTER(set_position, plat::Point, rt->windows.set_position(id, value))
LIRN_WINDOW_SETTER(set_min_size, std::optional<plat::Size>, rt->windows.set_min_size(id, value))
LIRN_WINDOW_SETTER(set_max_size, std::optional<plat::Size>, rt->windows.set_max_size(id, value))
LIRN_WINDOW_SETTER(set_always_on_top, bool, rt->windows.set_always_on_top(id, value))
LIRN_WINDOW_SETTER(set_decorations, bool, rt->windows.set_decorations(id, value))
LIRN_WINDOW_SETTER(set_shadow, bool, rt->windows.set_shadow(id, value))
LIRN_WINDOW_SETTER(set_resizable, bool, rt->windows.set_resizable(id, value))
LIRN_WINDOW_SETTER(set_fullscreen, bool, rt->windows.set_fullscreen(id, value))
LIRN_WINDOW_SETTER(set_skip_taskbar, bool, rt->windows.set_skip_taskbar(id, value))
LIRN_WINDOW_SETTER(set_ignore_cursor_events, bool, rt->windows.set_ignore_cursor_events(id, value))
LIRN_WINDOW_SETTER(set_webview_visible, bool, rt->webviews.set_visible(id, value))
LIRN_WINDOW_SETTER(set_webview_background_color, Rgba,
                   rt->webviews.set_background(id, plat::Rgba{value.r, value.g, value.b, value.a}))

#undef LIRN_WINDOW_SETTER

Status WebviewWindow::set_theme(std::optional<Theme> theme) const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    // Stays empty when no theme was given, and that emptiness is passed to the platform as a value
    // of its own instead of being replaced by light or dark.
    std::optional<plat::Theme> t;
    if (theme) {
        t = *theme == Theme::Dark ? plat::Theme::dark : plat::Theme::light;
    }
    auto* rt = rt_.get();
    return rt_->with_window(label_, id_,
                            [rt, t](plat::WindowId id) { return rt->windows.set_theme(id, t); });
}

// The colour has two places to go, the window and the web view inside it, and both are set within
// one lambda so that they change in the same step.
Status WebviewWindow::set_background_color(std::optional<Rgba> color) const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    std::optional<plat::Rgba> c;
    if (color) {
        c = plat::Rgba{color->r, color->g, color->b, color->a};
    }
    auto* rt = rt_.get();
    return rt_->with_window(label_, id_, [rt, c](plat::WindowId id) {
        auto r = rt->windows.set_background(id, c);
        // The web view is reached when the window accepted the colour and there is one to set. A
        // null colour therefore resets the window's background alone, and a failure of the window
        // call is returned with the web view left untouched.
        if (r && c) {
            return rt->webviews.set_background(id, *c);
        }
        return r;
    });
}

// Success means that the request was passed on, not that the window has closed; `destroy` is the
// way that skips the request.
Status WebviewWindow::close() const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    auto* rt = rt_.get();
    return rt_->with_window(label_, id_, [rt](plat::WindowId id) -> Status {
        // The record is looked up inside the lambda, at the moment it runs. If it is gone by then
        // there is nothing to ask, and the call still reports success.
        if (auto rec = rt->record_by_id(id)) {
            rt->request_close(rec);
        }
        return {};
    });
}

Status WebviewWindow::eval(std::string script,
                           std::function<void(Result<std::string>)> done) const {
    // On this path the error is the return value and `done` is not called, so a caller must not
    // rely on the callback alone to learn of failure.
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    auto* rt = rt_.get();
    // The script is moved into the lambda, since it can be long and the parameter is not needed
    // again; `done` is copied.
    return rt_->with_window(label_, id_, [rt, script = std::move(script), done](plat::WindowId id) {
        return rt->webviews.evaluate(id, script, done);
    });
}

// Goes by label alone. Unlike the window operations it passes no id, so it does not check that
// this handle's own window is the one behind the label.
Status WebviewWindow::emit(std::string_view event, const Json& payload) const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    return rt_->emit(label_, event, payload);
}

// Fetches the whole state in one call. The property queries below are built on it, so they take
// their handling of empty handles and vanished windows from here.
Result<plat::WindowState> WebviewWindow::state() const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    auto* rt = rt_.get();
    return rt_->query_window<plat::WindowState>(
        label_, id_, [rt](plat::WindowId id) { return rt->windows.state(id); });
}

// Generates a query that picks one value out of the snapshot; `expr` has to name it `s`. No
// runtime check is needed, because `state()` makes it.
#define LIRN_WINDOW_QUERY(name, type, expr)                                                  \
    Result<type> WebviewWindow::name() const {                                               \
        return map_result(state(), [](const plat::WindowState& s) -> type { return expr; }); \
    }

// Each of these fetches a fresh snapshot. Code that needs values belonging together, such as
// position and size, should call `state()` once, or the window may change between two queries.
LIRN_WINDOW_QUERY(is_visible, bool, s.visible)
LIRN_WINDOW_QUERY(is_minimized, bool, s.minimized)
LIRN_WINDOW_QUERY(is_maximized, bool, s.maximized)
LIRN_WINDOW_QUERY(is_focused, bool, s.focused)
LIRN_WINDOW_QUERY(is_always_on_top, bool, s.always_on_top)
LIRN_WINDOW_QUERY(inner_size, plat::Size, s.inner_size)
LIRN_WINDOW_QUERY(outer_size, plat::Size, s.outer_size)
LIRN_WINDOW_QUERY(inner_position, plat::Point, s.inner_position)
LIRN_WINDOW_QUERY(outer_position, plat::Point, s.outer_position)
LIRN_WINDOW_QUERY(scale_factor, double, s.scale_factor)
LIRN_WINDOW_QUERY(title, std::string, s.title)
LIRN_WINDOW_QUERY(theme, Theme, s.theme == plat::Theme::dark ? Theme::Dark : Theme::Light)

#undef LIRN_WINDOW_QUERY

Result<std::optional<plat::Monitor>> WebviewWindow::current_monitor() const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    auto* rt = rt_.get();
    return rt_->query_window<std::optional<plat::Monitor>>(
        label_, id_, [rt](plat::WindowId id) -> Result<std::optional<plat::Monitor>> {
            // The lambda's return type is spelled out so that the monitor answer converts to a
            // `Result` holding an optional. This keeps two outcomes apart: an error, and a
            // successful answer without a monitor.
            return rt->monitors.of_window(id);
        });
}

Result<bool> WebviewWindow::is_webview_visible() const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    auto* rt = rt_.get();
    // Asks the web-view service, not the window snapshot: a visible window can hold a hidden web
    // view, so this may differ from `is_visible`.
    return rt_->query_window<bool>(label_, id_,
                                   [rt](plat::WindowId id) { return rt->webviews.is_visible(id); });
}

Result<std::string> WebviewWindow::url() const {
    if (!rt_) {
        return std::unexpected(detail::window_not_found(label_));
    }
    auto* rt = rt_.get();
    // The address is read from the web view at the time of the call, so it follows navigation and
    // need not be the one the window was created with.
    return rt_->query_window<std::string>(label_, id_,
                                          [rt](plat::WindowId id) { return rt->webviews.url(id); });
}

}  // namespace fw
