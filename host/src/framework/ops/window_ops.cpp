// window:* and webview:* page operations (docs/bridge.md). They run on the main thread; the grant
// check has already passed.
#include <functional>
#include <map>

#include "framework/acl.hpp"
#include "framework/detail/runtime.hpp"
#include "framework/detail/window_options.hpp"
#include "framework/fmt.hpp"
#include "framework/invoke_args.hpp"
#include "framework/log.hpp"

namespace fw::detail {
namespace {

Json position_json(plat::Point p) {
    return Json{{"x", p.x}, {"y", p.y}};
}
Json size_json(plat::Size s) {
    return Json{{"width", s.width}, {"height", s.height}};
}

// Describes a monitor for the page, or gives null when there is none, so callers can pass on an
// empty lookup without a check of their own.
Json monitor_json(const std::optional<plat::Monitor>& m) {
    if (!m) {
        return nullptr;
    }
    // A braced list made up of string-and-value pairs becomes a JSON object, so the nested braces
    // make "workArea" an object with its own position and size.
    return Json{{"name", m->name},
                {"position", position_json(m->bounds.position)},
                {"size", size_json(m->bounds.size)},
                {"workArea",
                 {{"position", position_json(m->work_area.position)},
                  {"size", size_json(m->work_area.size)}}},
                {"scaleFactor", m->scale_factor}};
}

// A Status carries no value for the page, so success is answered with null. Callers must have
// returned any error before this point, because the status is not examined here.
Json status_json(const Status& s) {
    (void)s;
    return nullptr;
}

// The window an operation acts on: `label` when given, else the caller's own.
Result<std::shared_ptr<WindowRecord>> target(Runtime& rt, const Invocation& inv) {
    // An absent or null label is fine and means the caller; a label of another kind is an error
    // and does not fall back to the caller.
    auto label = args::optional_string(inv.args, inv.cmd, "label");
    if (!label) {
        return std::unexpected(label.error());
    }
    // With caller "main", no label acts on "main", while label "settings" acts on that other
    // window.
    const std::string name = label->value_or(inv.label());
    auto rec = rt.record_by_label(name);
    if (!rec) {
        return std::unexpected(window_not_found(name));
    }
    return rec;
}

using WindowOp = std::function<Result<Json>(Runtime&, Invocation&, WindowRecord&)>;

// The state is asked for on each call and not cached, so an operation sees the window as it is
// reported at that moment.
Result<plat::WindowState> state_of(Runtime& rt, const WindowRecord& w) {
    return rt.windows.state(w.id);
}

// Builds a query for one boolean of the window state. The member pointer is captured by value, so
// one function serves the whole "is_…" group of table entries and each closure remembers its own
// field.
WindowOp flag(bool plat::WindowState::*field) {
    return [field](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
        auto s = state_of(rt, w);
        if (!s) {
            return std::unexpected(s.error());
        }
        return Json((*s).*field);
    };
}

// Builds an operation from a window call that needs only the window's id. Arguments other than the
// label are not read, so extra ones are ignored.
WindowOp action(Status (plat::Windows::*fn)(plat::WindowId)) {
    return [fn](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
        auto r = (rt.windows.*fn)(w.id);
        if (!r) {
            return std::unexpected(r.error());
        }
        return status_json(r);
    };
}

// Builds a setter that takes a boolean "value". The reader is strict: 1, "true" and null are
// refused before the window is touched.
WindowOp bool_setter(Status (plat::Windows::*fn)(plat::WindowId, bool)) {
    return [fn](Runtime& rt, Invocation& inv, WindowRecord& w) -> Result<Json> {
        auto v = args::boolean(inv.args, inv.cmd, "value");
        if (!v) {
            return std::unexpected(v.error());
        }
        auto r = (rt.windows.*fn)(w.id, *v);
        if (!r) {
            return std::unexpected(r.error());
        }
        return Json(nullptr);
    };
}

// Reads "value" as a position or size in the window's own scale (logical or physical units).
template <class T>
Result<T> scaled_value(Runtime& rt, Invocation& inv, WindowRecord& w, const Json& value,
                       Result<T> (*parse)(const Json&, double)) {
    // The scale factor is needed to convert between logical and physical units, so the window's
    // state is fetched before the value is parsed. If the state cannot be read, that error is
    // returned and the value is not looked at.
    auto s = state_of(rt, w);
    if (!s) {
        return std::unexpected(s.error());
    }
    auto parsed = parse(value, s->scale_factor);
    if (!parsed) {
        // The parser knows neither the command nor the key, so its bare message is wrapped here
        // into the usual refusal for "value".
        return std::unexpected(args::invalid_args(inv.cmd, "value", parsed.error()));
    }
    return parsed;
}

// Builds a setter for a position or a size. T is deduced from both the window call and the parser,
// so pairing set_position with parse_size would not compile.
template <class T>
WindowOp scaled_setter(Status (plat::Windows::*fn)(plat::WindowId, T),
                       Result<T> (*parse)(const Json&, double)) {
    return [fn, parse](Runtime& rt, Invocation& inv, WindowRecord& w) -> Result<Json> {
        // Only absence is refused here; a null value goes on to the parser, unlike in the size
        // limits below, where null has its own meaning.
        auto v = args::required(inv.args, inv.cmd, "value");
        if (!v) {
            return std::unexpected(v.error());
        }
        auto value = scaled_value(rt, inv, w, **v, parse);
        if (!value) {
            return std::unexpected(value.error());
        }
        auto r = (rt.windows.*fn)(w.id, *value);
        if (!r) {
            return std::unexpected(r.error());
        }
        return Json(nullptr);
    };
}

// A size limit: null lifts it.
WindowOp size_setter(Status (plat::Windows::*fn)(plat::WindowId, std::optional<plat::Size>)) {
    return [fn](Runtime& rt, Invocation& inv, WindowRecord& w) -> Result<Json> {
        auto v = args::required(inv.args, inv.cmd, "value");
        if (!v) {
            return std::unexpected(v.error());
        }
        // Stays empty for null, and the window call receives that empty optional. The key itself
        // must still be present: leaving "value" out is an error, not a request to lift the limit.
        std::optional<plat::Size> size;
        if (!(*v)->is_null()) {
            auto parsed = scaled_value(rt, inv, w, **v, &parse_size);
            if (!parsed) {
                return std::unexpected(parsed.error());
            }
            size = *parsed;
        }
        auto r = (rt.windows.*fn)(w.id, size);
        if (!r) {
            return std::unexpected(r.error());
        }
        return Json(nullptr);
    };
}

// The table of window operations, keyed by the name after "window:". Adding an entry makes the
// name reachable through handle_window_op(), which has already found the target record when the
// entry runs.
const std::map<std::string, WindowOp, std::less<>>& window_ops() {
    // Built on the first call and kept for the life of the process. The transparent comparator
    // std::less<> lets a string_view be looked up without building a string.
    static const std::map<std::string, WindowOp, std::less<>> ops = {
        // ── queries ──
        {"inner_position",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             // The lambda reduces the window's state to the one field that was asked for; a
             // failure to read the state becomes the page's error.
             return fw::map_result(state_of(rt, w),
                                   [](auto s) { return position_json(s.inner_position); });
         }},
        {"outer_position",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             return fw::map_result(state_of(rt, w),
                                   [](auto s) { return position_json(s.outer_position); });
         }},
        {"inner_size",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             return fw::map_result(state_of(rt, w), [](auto s) { return size_json(s.inner_size); });
         }},
        {"outer_size",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             return fw::map_result(state_of(rt, w), [](auto s) { return size_json(s.outer_size); });
         }},
        {"scale_factor",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             return fw::map_result(state_of(rt, w), [](auto s) { return Json(s.scale_factor); });
         }},
        {"title",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             return fw::map_result(state_of(rt, w), [](auto s) { return Json(s.title); });
         }},
        {"theme",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             // The theme goes out as the name given by plat::theme_name, not as the enum's number.
             return fw::map_result(state_of(rt, w),
                                   [](auto s) { return Json(plat::theme_name(s.theme)); });
         }},
        {"current_monitor",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             // A window that is on no known monitor is answered with null and not with an error.
             return monitor_json(rt.monitors.of_window(w.id));
         }},
        {"primary_monitor",
         [](Runtime& rt, Invocation&, WindowRecord&) -> Result<Json> {
             // The window is not used, yet the table is reached only after a target was found, so
             // an unknown label is still refused.
             return monitor_json(rt.monitors.primary());
         }},
        {"available_monitors",
         [](Runtime& rt, Invocation&, WindowRecord&) -> Result<Json> {
             // Starting from an explicit array gives the page [] when there are no monitors; a
             // default Json would be null.
             Json all = Json::array();
             for (const auto& m : rt.monitors.all()) {
                 all.push_back(monitor_json(m));
             }
             return all;
         }},
        {"monitor_from_point",
         [](Runtime& rt, Invocation& inv, WindowRecord&) -> Result<Json> {
             auto x = args::number(inv.args, inv.cmd, "x");
             auto y = args::number(inv.args, inv.cmd, "y");
             // Both coordinates are read first, and the error for "x" is preferred when both are
             // bad.
             if (!x || !y) {
                 return std::unexpected(!x ? x.error() : y.error());
             }
             return monitor_json(
                 rt.monitors.at_point(plat::Point{static_cast<int>(*x), static_cast<int>(*y)}));
         }},
        {"cursor_position",
         [](Runtime& rt, Invocation&, WindowRecord&) -> Result<Json> {
             return fw::map_result(rt.input.cursor_position(), position_json);
         }},
        {"is_always_on_top", flag(&plat::WindowState::always_on_top)},
        {"is_closable", flag(&plat::WindowState::closable)},
        {"is_decorated", flag(&plat::WindowState::decorated)},
        {"is_enabled", flag(&plat::WindowState::enabled)},
        {"is_focused", flag(&plat::WindowState::focused)},
        {"is_fullscreen", flag(&plat::WindowState::fullscreen)},
        {"is_maximizable", flag(&plat::WindowState::maximizable)},
        {"is_maximized", flag(&plat::WindowState::maximized)},
        {"is_minimizable", flag(&plat::WindowState::minimizable)},
        {"is_minimized", flag(&plat::WindowState::minimized)},
        {"is_resizable", flag(&plat::WindowState::resizable)},
        {"is_visible", flag(&plat::WindowState::visible)},
        {"activity_name",
         [](Runtime&, Invocation&, WindowRecord&) -> Result<Json> { return nullptr; }},
        {"scene_identifier",
         [](Runtime&, Invocation&, WindowRecord&) -> Result<Json> { return nullptr; }},
        // ── actions ──
        {"show", action(&plat::Windows::show)},
        {"hide", action(&plat::Windows::hide)},
        {"set_focus", action(&plat::Windows::focus)},
        {"unminimize", action(&plat::Windows::unminimize)},
        {"minimize", action(&plat::Windows::minimize)},
        {"maximize", action(&plat::Windows::maximize)},
        {"unmaximize", action(&plat::Windows::unmaximize)},
        {"center", action(&plat::Windows::center)},
        {"start_dragging", action(&plat::Windows::start_dragging)},
        {"toggle_maximize",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             // The direction is chosen from the state read just now: a maximized window is
             // restored, any other is maximized.
             auto s = state_of(rt, w);
             if (!s) {
                 return std::unexpected(s.error());
             }
             auto r = s->maximized ? rt.windows.unmaximize(w.id) : rt.windows.maximize(w.id);
             if (!r) {
                 return std::unexpected(r.error());
             }
             return Json(nullptr);
         }},
        {"internal_toggle_maximize",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             // The system menu's toggle only acts on windows that may be resized.
             auto s = state_of(rt, w);
             if (!s) {
                 return std::unexpected(s.error());
             }
             // A window that fails either condition is left alone and the call still succeeds, so
             // the page sees no error for a toggle that had no effect.
             if (!s->resizable || !s->maximizable) {
                 return Json(nullptr);
             }
             auto r = s->maximized ? rt.windows.unmaximize(w.id) : rt.windows.maximize(w.id);
             if (!r) {
                 return std::unexpected(r.error());
             }
             return Json(nullptr);
         }},
        {"close",
         [](Runtime& rt, Invocation&, WindowRecord& w) -> Result<Json> {
             // The page's answer goes first: the close may take its own page away.
             auto rec = rt.record_by_id(w.id);
             // The queued closure must not keep the runtime alive, so it holds only a weak
             // reference; the window's record is held by shared pointer.
             std::weak_ptr<Runtime> weak = rt.weak_from_this();
             (void)rt.loop.post([weak, rec] {
                 // By the time the closure runs, the runtime may be gone or the window may have
                 // been removed by other work, for example "destroy". Looking the id up again
                 // turns the request into a no-op in those cases.
                 if (auto r = weak.lock(); r && r->record_by_id(rec->id)) {
                     r->request_close(rec);
                 }
             });
             return Json(nullptr);
         }},
        {"set_title",
         [](Runtime& rt, Invocation& inv, WindowRecord& w) -> Result<Json> {
             auto v = args::string(inv.args, inv.cmd, "value");
             if (!v) {
                 return std::unexpected(v.error());
             }
             auto r = rt.windows.set_title(w.id, *v);
             if (!r) {
                 return std::unexpected(r.error());
             }
             return Json(nullptr);
         }},
        {"set_theme",
         [](Runtime& rt, Invocation& inv, WindowRecord& w) -> Result<Json> {
             auto v = args::required(inv.args, inv.cmd, "value");
             if (!v) {
                 return std::unexpected(v.error());
             }
             // The result has two layers: an error for a value that cannot be read, and inside a
             // success an optional that may be empty.
             auto theme = parse_theme(**v);
             if (!theme) {
                 return std::unexpected(args::invalid_args(inv.cmd, "value", theme.error()));
             }
             std::optional<plat::Theme> t;
             // An empty theme leaves `t` empty, and the window call gets no explicit theme.
             // Otherwise the framework's enum is translated to the platform's, where a value other
             // than Dark becomes light.
             if (*theme) {
                 t = **theme == Theme::Dark ? plat::Theme::dark : plat::Theme::light;
             }
             auto r = rt.windows.set_theme(w.id, t);
             if (!r) {
                 return std::unexpected(r.error());
             }
             return Json(nullptr);
         }},
        {"set_background_color",
         [](Runtime& rt, Invocation& inv, WindowRecord& w) -> Result<Json> {
             auto v = args::required(inv.args, inv.cmd, "value");
             if (!v) {
                 return std::unexpected(v.error());
             }
             // Null leaves the colour empty and is passed on that way; the web view's own
             // background operation uses opaque white for null instead.
             std::optional<plat::Rgba> color;
             if (!(*v)->is_null()) {
                 auto c = parse_color(**v);
                 if (!c) {
                     return std::unexpected(args::invalid_args(inv.cmd, "value", c.error()));
                 }
                 color = plat::Rgba{c->r, c->g, c->b, c->a};
             }
             auto r = rt.windows.set_background(w.id, color);
             if (!r) {
                 return std::unexpected(r.error());
             }
             return Json(nullptr);
         }},
        {"set_position", scaled_setter(&plat::Windows::set_position, &parse_position)},
        {"set_size", scaled_setter(&plat::Windows::set_size, &parse_size)},
        {"set_min_size", size_setter(&plat::Windows::set_min_size)},
        {"set_max_size", size_setter(&plat::Windows::set_max_size)},
        {"set_always_on_top", bool_setter(&plat::Windows::set_always_on_top)},
        {"set_shadow", bool_setter(&plat::Windows::set_shadow)},
        {"set_decorations", bool_setter(&plat::Windows::set_decorations)},
        {"set_fullscreen", bool_setter(&plat::Windows::set_fullscreen)},
        {"set_ignore_cursor_events", bool_setter(&plat::Windows::set_ignore_cursor_events)},
        {"set_resizable", bool_setter(&plat::Windows::set_resizable)},
        {"set_skip_taskbar", bool_setter(&plat::Windows::set_skip_taskbar)},
        {"destroy", action(&plat::Windows::destroy)},
    };
    return ops;
}

}  // namespace

// Runs one "window:" operation. Two names are handled directly, and the others go through the
// table after the target window is found. The table entries return a result and leave the
// responder alone, so the answer is given in one place at the end.
void Runtime::handle_window_op(std::string_view op, Invocation inv) {
    if (op == "get_all_windows") {
        // No target is looked up for this query, so a "label" argument has no influence on the
        // list.
        Json labels = Json::array();
        for (const auto& r : records()) {
            labels.push_back(r->label);
        }
        inv.responder.resolve(labels);
        return;
    }
    // Tested ahead of the table so that the page is told which command to use, where the lookup
    // would only say that the command was not found.
    if (op == "create") {
        inv.responder.reject(
            "window:create is not supported: every window here holds a web view "
            "(use webview:create_webview_window)");
        return;
    }
    const auto& ops = window_ops();
    // The name is looked up before the target, so an unknown operation is reported as such even
    // when its label is also wrong.
    auto it = ops.find(op);
    if (it == ops.end()) {
        inv.responder.reject(fw::fmt("Command {} not found", inv.cmd));
        return;
    }
    auto rec = target(*this, inv);
    if (!rec) {
        inv.responder.reject(rec.error());
        return;
    }
    // `rec` shares ownership of the record, which keeps the reference passed here valid even if
    // the operation removes the window, as "destroy" may.
    inv.responder.answer(it->second(*this, inv, **rec));
}

// Decides whether a page may use this label for a new window. Without a list in the manifest the
// answer is yes for any label; with a list, one matching pattern is enough, and an empty list
// permits none.
bool Runtime::page_may_create(std::string_view label) const {
    if (!manifest.page_window_labels) {
        return true;
    }
    for (const auto& pattern : *manifest.page_window_labels) {
        if (glob_match(pattern, label)) {
            return true;
        }
    }
    return false;
}

// Tells whether a new window with this label should be created in its creator's process. Here no
// patterns means no, the opposite of the default in page_may_create().
bool Runtime::page_window_joins_creator(std::string_view label) const {
    for (const auto& pattern : manifest.page_windows_in_creator_process) {
        if (glob_match(pattern, label)) {
            return true;
        }
    }
    return false;
}

// Runs one "webview:" operation. Creating and listing come first because they have no existing
// target window; the remaining names act on the window found by target(), so for them a bad label
// is reported before an unknown name.
void Runtime::handle_webview_op(std::string_view op, Invocation inv) {
    if (op == "create_webview_window") {
        auto window_options = args::required(inv.args, inv.cmd, "options");
        if (!window_options) {
            inv.responder.reject(window_options.error());
            return;
        }
        // The command name is passed along for use in the parser's error, which is therefore sent
        // to the page without further wrapping.
        auto config = parse_window_options(**window_options, inv.cmd);
        if (!config) {
            inv.responder.reject(config.error());
            return;
        }
        const std::string label = config->label;
        // Filled only when the label matches a joining pattern and the caller's record is still
        // present; otherwise create_window() receives no creator.
        std::optional<plat::WindowId> creator_process;
        if (page_window_joins_creator(label)) {
            if (auto creator = record_by_label(inv.label())) {
                creator_process = creator->id;
            }
        }
        // The permission test guards the creation: for a reserved label create_window() is not
        // called, and the refusal takes the form of a failed result. Both kinds of failure then
        // share the logging, events and rejection below.
        auto made = page_may_create(label) ? create_window(*config, {}, nullptr, creator_process)
                                           : Result<WebviewWindow>(std::unexpected(
                                                 fw::fmt("a page may not create a window labelled "
                                                         "`{}`: its label is reserved",
                                                         label)));
        if (!made) {
            // The label was chosen by the page, so it is escaped before it enters the log; a line
            // break in it could otherwise start a forged line.
            log::warn("framework", "window {} could not be created: {}",
                      log::escape_untrusted(label), made.error());
            // The outcome goes to the new window's label (its watchers) and to the creator.
            if (is_valid_label(label)) {
                (void)emit(label, page_events::kError, made.error());
            }
            (void)emit(inv.label(), page_events::kError, made.error());
            inv.responder.reject(made.error());
            return;
        }
        (void)emit(label, page_events::kCreated, nullptr);
        (void)emit(inv.label(), page_events::kCreated, nullptr);
        // The creation events for the new window and its creator are emitted before the call
        // itself is answered.
        inv.responder.resolve(nullptr);
        return;
    }
    if (op == "get_all_webviews") {
        // Each window holds one web view under the same label, so both fields carry the window's
        // label.
        Json all = Json::array();
        for (const auto& r : records()) {
            all.push_back(Json{{"label", r->label}, {"windowLabel", r->label}});
        }
        inv.responder.resolve(all);
        return;
    }
    auto rec = target(*this, inv);
    if (!rec) {
        inv.responder.reject(rec.error());
        return;
    }
    // The id is copied once, since the calls below identify the web view by its window's id.
    const plat::WindowId id = (*rec)->id;
    if (op == "webview_position") {
        // The web view fills its window: it sits at the origin of the window's inner area.
        inv.responder.resolve(Json{{"x", 0}, {"y", 0}});
    } else if (op == "webview_size") {
        // The web view fills the inner area, so its size is the window's inner size, without the
        // frame.
        inv.responder.answer(fw::map_result(windows.state(id), [](auto s) {
            return Json{{"width", s.inner_size.width}, {"height", s.inner_size.height}};
        }));
    } else if (op == "set_webview_background_color") {
        auto v = args::required(inv.args, inv.cmd, "value");
        if (!v) {
            inv.responder.reject(v.error());
            return;
        }
        // Opaque white is the colour used when the page sends null. An absent "value" is refused,
        // so resetting the background takes an explicit null.
        plat::Rgba color{255, 255, 255, 255};
        if (!(*v)->is_null()) {
            auto c = parse_color(**v);
            if (!c) {
                inv.responder.reject(args::invalid_args(inv.cmd, "value", c.error()));
                return;
            }
            color = plat::Rgba{c->r, c->g, c->b, c->a};
        }
        auto r = webviews.set_background(id, color);
        // Only success or failure reaches the page; a success carries null.
        r ? inv.responder.resolve(nullptr) : inv.responder.reject(r.error());
    } else if (op == "internal_toggle_devtools") {
        auto r = webviews.toggle_devtools(id);
        r ? inv.responder.resolve(nullptr) : inv.responder.reject(r.error());
    } else {
        inv.responder.reject(fw::fmt("Command {} not found", inv.cmd));
    }
}

}  // namespace fw::detail
