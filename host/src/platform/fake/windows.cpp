/*
 * Keeps a table of pretend windows and applies commands to it at once, so the new state can be
 * read back right after a call. with() logs a window command and rejects unknown ids; emit()
 * queues events, which reach the handler from the platform's loop. Inner size and outer position
 * are the base values, and resync_outer() must follow a change to either of them or to the
 * decoration. create() and destroy() also add and remove the matching page in WebViews. The user_
 * methods play the user's own moves and resizes, without a log entry.
 */
#include <cmath>

#include "platform/fake/fake_areas.hpp"
#include "platform/fmt.hpp"

namespace plat::fake {
namespace {

constexpr int kTitleBar = 30;  // height of the fake system caption of a decorated window

// Raises to the minimum first, then lowers to the maximum, so the maximum wins a conflict: width
// 350 with minimum 400 and maximum 300 ends as 300.
Size clamp_size(Size s, const std::optional<Size>& min, const std::optional<Size>& max) {
    if (min) {
        s.width = std::max(s.width, min->width);
        s.height = std::max(s.height, min->height);
    }
    if (max) {
        s.width = std::min(s.width, max->width);
        s.height = std::min(s.height, max->height);
    }
    return s;
}

// Rounds to the nearest integer, halves away from zero: 333 at scale 1.5 is 499.5 and gives 500.
Size scaled(Size s, double scale) {
    return Size{static_cast<int>(std::lround(s.width * scale)),
                static_cast<int>(std::lround(s.height * scale))};
}

}  // namespace

Windows::Windows(Platform& platform) : platform_(platform) {}

void Windows::set_event_handler(WindowEventHandler handler) {
    handler_ = std::move(handler);
}

// Posted so that a caller can emit in the middle of a change without the handler running inside
// it. The handler is read at delivery, so one set after the emit still gets the event. The task
// holds this, so the object must outlive the queued events.
void Windows::emit(WindowId id, WindowEvent event) {
    platform_.loop().post([this, id, event = std::move(event)] {
        if (handler_) {
            handler_(id, event);
        }
    });
}

void Windows::report(WindowId id, WindowEvent event) {
    emit(id, std::move(event));
}

Result<FakeWindow*> Windows::get(WindowId id, std::string_view op) {
    calls_of(platform_).record(plat::fmt("windows.{} {}", op, id));
    auto it = windows_.find(id);
    if (it == windows_.end()) {
        return std::unexpected(plat::fmt("window {} does not exist", id));
    }
    return &it->second;
}

const FakeWindow* Windows::find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<WindowId> Windows::ids() const {
    std::vector<WindowId> out;
    for (auto& [id, w] : windows_) {
        out.push_back(id);
    }
    return out;
}

// Derives outer size and inner position. A decorated 800x600 window at 100,100 gets outer size
// 800x630 and inner position 100,130; undecorated, inner and outer values are equal.
void Windows::resync_outer(FakeWindow& w) {
    int bar = w.state.decorated ? kTitleBar : 0;
    w.state.outer_size = Size{w.state.inner_size.width, w.state.inner_size.height + bar};
    w.state.inner_position = Point{w.state.outer_position.x, w.state.outer_position.y + bar};
}

Result<WindowId> Windows::create(const WindowSpec& spec) {
    calls_of(platform_).record(plat::fmt("windows.create {}", spec.title));
    // Works once: the error is cleared before it is returned. No id has been taken yet, so the
    // next window gets the id this one would have had.
    if (next_create_error_) {
        auto error = std::move(*next_create_error_);
        next_create_error_.reset();
        return std::unexpected(error);
    }
    WindowId id = next_id_++;
    FakeWindow w;
    w.spec = spec;
    // The spec's sizes are multiplied by the scale here, while set_min_size() and set_size() take
    // their values as they are.
    w.min_size = spec.min_size ? std::optional(scaled(*spec.min_size, scale_)) : std::nullopt;
    w.max_size = spec.max_size ? std::optional(scaled(*spec.max_size, scale_)) : std::nullopt;
    w.theme = spec.theme;
    w.background = spec.background;
    w.shadow = spec.shadow;
    w.skip_taskbar = spec.skip_taskbar;
    auto& s = w.state;
    s.title = spec.title;
    s.scale_factor = scale_;
    s.decorated = spec.decorations;
    s.resizable = spec.resizable;
    s.minimizable = spec.minimizable;
    s.maximizable = spec.maximizable;
    s.closable = spec.closable;
    s.always_on_top = spec.always_on_top;
    s.fullscreen = spec.fullscreen;
    s.maximized = spec.maximized;
    s.visible = spec.visible;
    s.focused = spec.visible && spec.focus;
    s.theme = spec.theme.value_or(system_theme_);
    s.inner_size =
        clamp_size(scaled(Size{spec.width, spec.height}, scale_), w.min_size, w.max_size);
    s.outer_position = spec.position.value_or(Point{100, 100});
    // Needed before centring, which uses the outer height: an outer size of 800x630 lands at
    // (1920-800)/2 = 560 and (1040-630)/2 = 205. An explicit position beats centring.
    resync_outer(w);
    if (spec.center && !spec.position) {
        s.outer_position = Point{(1920 - s.outer_size.width) / 2, (1040 - s.outer_size.height) / 2};
        resync_outer(w);
    }
    // s refers into w, so w may be moved only after the last write through s.
    windows_.emplace(id, std::move(w));
    static_cast<WebViews&>(platform_.webviews()).attach(id, spec.webview);
    return id;
}

Status Windows::destroy(WindowId id) {
    auto w = get(id, "destroy");
    if (!w) {
        return std::unexpected(w.error());
    }
    // Window and page are gone at once and the event comes later, so a Destroyed handler finds
    // exists() false for this id.
    windows_.erase(id);
    static_cast<WebViews&>(platform_.webviews()).detach(id);
    emit(id, Destroyed{});
    return {};
}

bool Windows::exists(WindowId id) const {
    return windows_.contains(id);
}

Result<WindowState> Windows::state(WindowId id) const {
    auto it = windows_.find(id);
    if (it == windows_.end()) {
        return std::unexpected(plat::fmt("window {} does not exist", id));
    }
    WindowState s = it->second.state;
    // Resolved on each read, so a window without a theme of its own follows the current system
    // theme, not the one stored at creation.
    s.theme = it->second.theme.value_or(system_theme_);
    return s;
}

// Applies `change` to window `id`, or fails as the real backend does when it does not exist.
template <class Change>
Status Windows::with(WindowId id, std::string_view op, Change&& change) {
    // The change gets a reference to the stored window and runs before with() returns, so it must
    // not use that reference after erasing the window.
    auto found = get(id, op);
    if (!found) {
        return std::unexpected(found.error());
    }
    return change(**found);
}

Status Windows::show(WindowId id) {
    return with(id, "show", [&](FakeWindow& w) -> Status {
        w.state.visible = true;
        return {};
    });
}

Status Windows::hide(WindowId id) {
    return with(id, "hide", [&](FakeWindow& w) -> Status {
        w.state.visible = false;
        if (w.state.focused) {
            w.state.focused = false;
            emit(id, FocusChanged{false});
        }
        return {};
    });
}

Status Windows::focus(WindowId id) {
    return with(id, "focus", [&](FakeWindow& w) -> Status {
        // The old holder's loss is queued before the new window's gain. A window that already has
        // the focus gets no event.
        for (auto& [other_id, other] : windows_) {
            if (other_id != id && other.state.focused) {
                other.state.focused = false;
                emit(other_id, FocusChanged{false});
            }
        }
        if (!w.state.focused) {
            w.state.focused = true;
            emit(id, FocusChanged{true});
        }
        return {};
    });
}

Status Windows::minimize(WindowId id) {
    return with(id, "minimize", [&](FakeWindow& w) -> Status {
        if (!w.state.minimized) {
            w.state.minimized = true;
            // Reported as 0x0 while inner_size keeps the real size, which unminimize() then
            // reports.
            emit(id, Resized{Size{0, 0}});
        }
        return {};
    });
}

Status Windows::unminimize(WindowId id) {
    return with(id, "unminimize", [&](FakeWindow& w) -> Status {
        if (w.state.minimized) {
            w.state.minimized = false;
            emit(id, Resized{w.state.inner_size});
        }
        return {};
    });
}

Status Windows::maximize(WindowId id) {
    return with(id, "maximize", [&](FakeWindow& w) -> Status {
        w.state.maximized = true;
        return {};
    });
}

Status Windows::unmaximize(WindowId id) {
    return with(id, "unmaximize", [&](FakeWindow& w) -> Status {
        w.state.maximized = false;
        return {};
    });
}

Status Windows::center(WindowId id) {
    return with(id, "center", [&](FakeWindow& w) -> Status {
        w.state.outer_position =
            Point{(1920 - w.state.outer_size.width) / 2, (1040 - w.state.outer_size.height) / 2};
        resync_outer(w);
        emit(id, Moved{w.state.outer_position});
        return {};
    });
}

Status Windows::set_title(WindowId id, const std::string& title) {
    return with(id, "set_title", [&](FakeWindow& w) -> Status {
        w.state.title = title;
        return {};
    });
}

Status Windows::set_position(WindowId id, Point outer) {
    return with(id, "set_position", [&](FakeWindow& w) -> Status {
        // A second log entry with the requested coordinates, written even when the position is
        // unchanged and no event follows.
        calls_of(platform_).record(plat::fmt("windows.position {} {},{}", id, outer.x, outer.y));
        if (w.state.outer_position != outer) {
            w.state.outer_position = outer;
            resync_outer(w);
            emit(id, Moved{outer});
        }
        return {};
    });
}

Status Windows::set_size(WindowId id, Size inner) {
    return with(id, "set_size", [&](FakeWindow& w) -> Status {
        calls_of(platform_).record(
            plat::fmt("windows.size {} {}x{}", id, inner.width, inner.height));
        // The log holds the size asked for; the state and the event hold the clamped one. At
        // 800x600 with a maximum of 800x600, asking for 900x600 queues nothing.
        Size s = clamp_size(inner, w.min_size, w.max_size);
        if (w.state.inner_size != s) {
            w.state.inner_size = s;
            resync_outer(w);
            emit(id, Resized{s});
        }
        return {};
    });
}

Status Windows::set_min_size(WindowId id, std::optional<Size> inner) {
    return with(id, "set_min_size", [&](FakeWindow& w) -> Status {
        w.min_size = inner;
        // Re-applies the current size so the new limit takes hold at once: 300x200 with a minimum
        // of 400x100 becomes 400x200 and queues Resized. The nested call adds its own log entries.
        return set_size(id, w.state.inner_size);
    });
}

Status Windows::set_max_size(WindowId id, std::optional<Size> inner) {
    return with(id, "set_max_size", [&](FakeWindow& w) -> Status {
        w.max_size = inner;
        return set_size(id, w.state.inner_size);
    });
}

Status Windows::set_decorations(WindowId id, bool on) {
    return with(id, "set_decorations", [&](FakeWindow& w) -> Status {
        w.state.decorated = on;
        // The inner size stays, so the outer height grows or shrinks by the caption's 30.
        resync_outer(w);
        return {};
    });
}

Status Windows::set_always_on_top(WindowId id, bool on) {
    return with(id, "set_always_on_top", [&](FakeWindow& w) -> Status {
        w.state.always_on_top = on;
        return {};
    });
}

Status Windows::set_shadow(WindowId id, bool on) {
    return with(id, "set_shadow", [&](FakeWindow& w) -> Status {
        w.shadow = on;
        return {};
    });
}

Status Windows::set_resizable(WindowId id, bool on) {
    return with(id, "set_resizable", [&](FakeWindow& w) -> Status {
        w.state.resizable = on;
        return {};
    });
}

Status Windows::set_fullscreen(WindowId id, bool on) {
    return with(id, "set_fullscreen", [&](FakeWindow& w) -> Status {
        w.state.fullscreen = on;
        return {};
    });
}

Status Windows::set_skip_taskbar(WindowId id, bool on) {
    return with(id, "set_skip_taskbar", [&](FakeWindow& w) -> Status {
        w.skip_taskbar = on;
        return {};
    });
}

Status Windows::set_ignore_cursor_events(WindowId id, bool on) {
    return with(id, "set_ignore_cursor_events", [&](FakeWindow& w) -> Status {
        w.ignore_cursor_events = on;
        return {};
    });
}

Status Windows::set_theme(WindowId id, std::optional<Theme> theme) {
    return with(id, "set_theme", [&](FakeWindow& w) -> Status {
        // Compares the themes in effect, not the settings: clearing a dark override under a dark
        // system theme queues nothing.
        Theme before = w.theme.value_or(system_theme_);
        w.theme = theme;
        Theme after = w.theme.value_or(system_theme_);
        if (before != after) {
            emit(id, ThemeChanged{after});
        }
        return {};
    });
}

Status Windows::set_background(WindowId id, std::optional<Rgba> color) {
    return with(id, "set_background", [&](FakeWindow& w) -> Status {
        w.background = color;
        return {};
    });
}

Status Windows::start_dragging(WindowId id) {
    // The hook runs outside `with`: it may call back into the windows.
    std::function<bool()> hook;
    // Copied out, so the hook stays alive even if it destroys the window or replaces itself. A
    // missing window leaves it empty, and with() below returns the error.
    if (auto it = windows_.find(id); it != windows_.end()) {
        hook = it->second.caption_hook;
    }
    // True means the hook took the drag; the log entry then ends in "taken" and the plain one is
    // not written.
    if (hook && hook()) {
        calls_of(platform_).record("windows.start_dragging " + std::to_string(id) + " taken");
        return {};
    }
    return with(id, "start_dragging", [](FakeWindow&) -> Status { return {}; });
}

void Windows::set_caption_hook(WindowId id, std::function<bool()> hook) {
    if (auto it = windows_.find(id); it != windows_.end()) {
        it->second.caption_hook = std::move(hook);
    }
}

Status Windows::bring_to_front(WindowId id) {
    return with(id, "bring_to_front", [&](FakeWindow& w) -> Status {
        w.state.visible = true;
        w.state.minimized = false;
        return focus(id);
    });
}

Status Windows::set_default_icon(const Icon& icon) {
    // Four bytes per pixel: a 16x16 icon needs 1024. Zero sizes are refused separately, since an
    // empty buffer would match them.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return std::unexpected(std::string("the icon's pixels do not match its size"));
    }
    default_icon_ = icon;
    return {};
}

Theme Windows::system_theme() const {
    return system_theme_;
}

void Windows::user_move(WindowId id, Point outer) {
    auto it = windows_.find(id);
    if (it == windows_.end()) {
        return;
    }
    it->second.state.outer_position = outer;
    resync_outer(it->second);
    emit(id, Moved{outer});
}

void Windows::user_resize(WindowId id, Size inner) {
    auto it = windows_.find(id);
    if (it == windows_.end()) {
        return;
    }
    // The same limits hold as in set_size(), but the event is queued even if the clamped size
    // equals the old one.
    it->second.state.inner_size = clamp_size(inner, it->second.min_size, it->second.max_size);
    resync_outer(it->second);
    emit(id, Resized{it->second.state.inner_size});
}

}  // namespace plat::fake
