/*
 * Runs the application's life on top of the platform: it creates the windows, passes platform
 * events on to pages and to the application, and ends the loop. Platform callbacks arrive with a
 * window id, which is looked up in window_records; that list and each record's listeners are
 * guarded by mutex. Page events go out through emit, run events through dispatch_run_event, and
 * most window events take both ways, page first. install_platform_handlers needs the runtime to be
 * owned by a shared_ptr already. start creates the configured windows, runs the setup hook and
 * then raises Ready; request_exit is the way out.
 */
#include "framework/detail/runtime.hpp"

#include "framework/fmt.hpp"
#include "framework/log.hpp"

namespace fw::detail {
namespace {

constexpr std::string_view kTarget = "framework";

// Merges several lambdas into one visitor for std::visit. A variant alternative that no lambda
// accepts fails to compile, so a new platform event cannot be forgotten in on_window_event.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

Json position_json(plat::Point p) {
    return Json{{"x", p.x}, {"y", p.y}};
}
Json size_json(plat::Size s) {
    return Json{{"width", s.width}, {"height", s.height}};
}

// ASCII-only text, with invalid UTF-8 replaced, so a bad byte in a payload or a file path does not
// make the delivery throw.
std::string deliver_text(const Json& events) {
    return events.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

// The parameters are moved from, so later initialisers and the body read the members instead.
// Members are initialised in the order the class declares them, so manifest, platform and options
// must be declared before the members built from them.
Runtime::Runtime(HostManifest m, std::shared_ptr<plat::Platform> p, BuildOptions o)
    : manifest(std::move(m)),
      platform(std::move(p)),
      loop(platform->loop()),
      windows(platform->windows()),
      webviews(platform->webviews()),
      monitors(platform->monitors()),
      input(platform->input()),
      launcher(platform->launcher()),
      options(std::move(o)),
      paths(manifest.config.identity.identifier, options.getenv) {
    if (!manifest.config.app.security.csp.empty()) {
        csp = Csp::parse(manifest.config.app.security.csp);
    }
    auto local = paths.app_local_data_dir();
    // Without a local data folder the web view data goes to a path relative to the working
    // directory.
    webview_data_dir = local ? *local / "main-webview" : std::filesystem::path("main-webview");
    // Zero workers in the options means the default count.
    async = std::make_unique<AsyncRuntime>(options.async_workers == 0 ? default_worker_count()
                                                                      : options.async_workers);
}

// The workers are shut down in the body, while the other members still exist for tasks that use
// them.
Runtime::~Runtime() {
    if (async) {
        async->shutdown();
    }
}

// Handlers hold the runtime weakly: the runtime owns the platform, so a strong pointer stored
// there would keep both alive for good. It cannot be called from the constructor, where
// weak_from_this is still empty. Callbacks that expect an answer get a refusal once the runtime is
// gone.
void Runtime::install_platform_handlers() {
    std::weak_ptr<Runtime> weak = weak_from_this();
    windows.set_event_handler([weak](plat::WindowId id, const plat::WindowEvent& e) {
        if (auto rt = weak.lock()) {
            rt->on_window_event(id, e);
        }
    });
    // Logout, shutdown or kill: the same exit path as App::exit (the exit events still run).
    loop.set_terminate_handler([weak] {
        if (auto rt = weak.lock()) {
            log::info(kTarget, "asked to end by the desktop; exiting");
            rt->request_exit(0);
        }
    });
    plat::WebViewHandlers h;
    h.on_script_message = [weak](plat::WindowId id, plat::ScriptMessage m) {
        if (auto rt = weak.lock()) {
            rt->on_script_message(id, std::move(m));
        }
    };
    h.on_load = [weak](plat::WindowId id, const plat::LoadEvent& e) {
        if (auto rt = weak.lock()) {
            rt->on_load(id, e);
        }
    };
    h.on_navigation = [weak](plat::WindowId id, const plat::Navigation& n) {
        auto rt = weak.lock();
        return rt ? rt->on_navigation(id, n) : plat::NavigationDecision::deny;
    };
    h.on_download = [weak](plat::WindowId id, const plat::DownloadRequest& request,
                           plat::DownloadDestination destination) {
        if (auto rt = weak.lock()) {
            rt->on_download(id, request, std::move(destination));
        } else {
            destination(std::nullopt);
        }
    };
    h.on_download_done = [weak](plat::WindowId id, const std::filesystem::path& target,
                                const Status& status) {
        if (auto rt = weak.lock()) {
            rt->on_download_done(id, target, status);
        }
    };
    h.on_web_process_terminated = [weak](plat::WindowId id) {
        if (auto rt = weak.lock()) {
            if (auto rec = rt->record_by_id(id)) {
                log::warn(kTarget, "the web process of window {} ended; reloading", rec->label);
                {
                    std::lock_guard lock(rt->mutex);
                    // The page that registered these listeners died with its process. The lock
                    // ends before the reload, so load callbacks can take it again.
                    rec->listeners.clear();
                }
                (void)rt->webviews.reload(id);
            }
        }
    };
    webviews.set_handlers(std::move(h));
}

// ── windows ──

std::shared_ptr<WindowRecord> Runtime::record_by_label(std::string_view label) const {
    std::lock_guard lock(mutex);
    for (const auto& r : window_records) {
        if (r->label == label) {
            return r;
        }
    }
    return nullptr;
}

// The result shares ownership, so a caller can keep using the record after the window leaves the
// list. The lock covers the search only.
std::shared_ptr<WindowRecord> Runtime::record_by_id(plat::WindowId id) const {
    std::lock_guard lock(mutex);
    for (const auto& r : window_records) {
        if (r->id == id) {
            return r;
        }
    }
    return nullptr;
}

// A copy of the list, so callers can loop without the lock while handlers add or remove windows.
std::vector<std::shared_ptr<WindowRecord>> Runtime::records() const {
    std::lock_guard lock(mutex);
    return window_records;
}

// Checks label and address, fills in the platform's specification, creates the window and only
// then registers its record. An error before registration leaves no record behind. The label must
// be unique because events, grants and handles find the window by it.
Result<WebviewWindow> Runtime::create_window(const WindowConfig& config,
                                             const std::vector<InitScript>& scripts,
                                             PageLoadHook hook,
                                             std::optional<plat::WindowId> share_process_with) {
    if (!is_valid_label(config.label)) {
        return std::unexpected(fw::fmt(
            "invalid window label `{}`: a label may contain only letters, digits, '-', '/', ':' "
            "and '_'",
            config.label));
    }
    if (record_by_label(config.label)) {
        return std::unexpected(
            fw::fmt("a window with the label `{}` already exists", config.label));
    }
    auto url = resolve_window_url(config.url);
    if (!url) {
        return std::unexpected(url.error());
    }
    // Without a primary monitor the scale is taken as 1.
    const double scale = [&] {
        auto primary = monitors.primary();
        return primary ? primary->scale_factor : 1.0;
    }();
    auto logical_size = [](std::optional<double> w,
                           std::optional<double> h) -> std::optional<plat::Size> {
        // One given side is enough for a limit, and the other becomes 0: a minimum width of 400
        // alone gives 400 x 0.
        if (!w && !h) {
            return std::nullopt;
        }
        return plat::Size{static_cast<int>(w.value_or(0)), static_cast<int>(h.value_or(0))};
    };

    plat::WindowSpec spec;
    spec.title = config.title;
    spec.width = static_cast<int>(config.width);
    spec.height = static_cast<int>(config.height);
    spec.min_size = logical_size(config.min_width, config.min_height);
    if (config.max_width || config.max_height) {
        // A side without a maximum gets 1 << 20, that is 1048576, which is larger than real
        // screens and so acts as no limit.
        spec.max_size = plat::Size{static_cast<int>(config.max_width.value_or(1 << 20)),
                                   static_cast<int>(config.max_height.value_or(1 << 20))};
    }
    // The position counts only when both coordinates are given. It is multiplied by the scale, so
    // x = 100 at scale 1.5 becomes 150, while the sizes above are passed on unscaled.
    if (config.x && config.y) {
        spec.position =
            plat::Point{static_cast<int>(*config.x * scale), static_cast<int>(*config.y * scale)};
    }
    spec.center = config.center;
    spec.decorations = config.decorations;
    spec.resizable = config.resizable;
    spec.minimizable = config.minimizable;
    spec.maximizable = config.maximizable;
    spec.closable = config.closable;
    spec.transparent = config.transparent;
    spec.shadow = config.shadow;
    spec.visible = config.visible;
    spec.focus = config.focus;
    spec.skip_taskbar = config.skip_taskbar;
    spec.always_on_top = config.always_on_top;
    spec.maximized = config.maximized;
    spec.fullscreen = config.fullscreen;
    if (config.theme) {
        spec.theme = *config.theme == Theme::Dark ? plat::Theme::dark : plat::Theme::light;
    }
    if (config.background_color) {
        const auto& c = *config.background_color;
        spec.background = plat::Rgba{c.r, c.g, c.b, c.a};
    }

    auto rec = std::make_shared<WindowRecord>();
    rec->label = config.label;
    // A fresh token per window. It has to exist before bridge_script below writes it into the page
    // script, and on_script_message and stage compare against this same record.
    rec->token = random_token();
    rec->page_load_hook = std::move(hook);

    spec.webview.url = *url;
    spec.webview.message_handler = "lirn";
    // The bridge goes in ahead of the caller's scripts and into the main frame only, as sub-frames
    // must not see the token.
    spec.webview.user_scripts.push_back({bridge_script(rec->label, rec->token), true});
    for (const auto& s : scripts) {
        spec.webview.user_scripts.push_back({s.source, s.main_frame_only});
    }
    spec.webview.background = spec.background;
    spec.webview.transparent = config.transparent;
    spec.webview.drag_drop = config.drag_drop_enabled;
    spec.webview.devtools = config.devtools.value_or(false);
    spec.webview.share_process_with = share_process_with;
    // "disabled" in the configuration, or the browser argument pages pass for the same purpose.
    spec.webview.background_throttling =
        config.background_throttling != BackgroundThrottling::Disabled &&
        config.additional_browser_args.value_or("").find("--disable-background-timer-throttling") ==
            std::string::npos;

    auto id = windows.create(spec);
    if (!id) {
        return std::unexpected(id.error());
    }
    // The id is known only after creation, and until the record is in the list record_by_id finds
    // nothing for it.
    rec->id = *id;
    {
        std::lock_guard lock(mutex);
        window_records.push_back(rec);
    }
    return WebviewWindow(shared_from_this(), rec->label, rec->id);
}

// Asks before closing: the page hears of it first, then plugins and the run handler, each of which
// may set prevented. The record is not removed here but when the platform reports the window
// destroyed.
void Runtime::request_close(const std::shared_ptr<WindowRecord>& rec) {
    (void)emit(rec->label, page_events::kCloseRequested, nullptr);
    // Must be a named variable, because handlers write their veto into it and it is read back
    // afterwards.
    RunEvent ev = run_event::Window{rec->label, window_event::CloseRequested{}};
    dispatch_run_event(ev);
    const auto& close =
        std::get<window_event::CloseRequested>(std::get<run_event::Window>(ev).event);
    // The record is looked up again because a handler may have destroyed the window itself in the
    // meantime.
    if (!close.prevented && record_by_id(rec->id)) {
        if (auto r = windows.destroy(rec->id); !r) {
            log::warn(kTarget, "closing window {} failed: {}", rec->label, r.error());
        }
    }
}

// Runs op on the main thread for the window that has this label now. A nonzero id must match as
// well: if window 7 named main was closed and a new main has id 9, a handle to 7 gets an error
// instead of acting on 9. Id 0 accepts whichever window bears the label.
Status Runtime::with_window(std::string_view label, plat::WindowId id,
                            std::function<Status(plat::WindowId)> op) {
    return call_on_main<Status>([this, label = std::string(label), id, op]() -> Status {
        auto rec = record_by_label(label);
        if (!rec || (id != 0 && rec->id != id)) {
            return std::unexpected(window_not_found(label));
        }
        return op(rec->id);
    });
}

// ── events ──

Status Runtime::emit(std::optional<std::string> target, std::string_view event,
                     const Json& payload) {
    if (!is_valid_event_name(event)) {
        return std::unexpected(fw::fmt(
            "invalid event name `{}`: an event name may contain only letters, digits, '-', '/', "
            "':' and '_'",
            event));
    }
    // Off the main thread the call is copied into a task and repeated there. Success then means
    // only that it was queued.
    if (!on_main()) {
        auto self = shared_from_this();
        if (!loop.post([self, target = std::move(target), event = std::string(event), payload] {
                (void)self->emit(target, event, payload);
            })) {
            return std::unexpected(std::string(kLoopStopped));
        }
        return {};
    }
    // Each window gets at most one script call per event, carrying all its matching listeners. The
    // lock is held only while the batch is built, not during the call into the web view.
    for (const auto& rec : records()) {
        Json batch = Json::array();
        {
            std::lock_guard lock(mutex);
            for (const auto& l : rec->listeners) {
                if (l.event != event) {
                    continue;
                }
                // Without a target every listener of the event is reached. With target main, that
                // is a listener in window main that named no target, or one in any window that
                // named main. A listener in window side without a target is not reached.
                bool reaches = !target || (!l.target_label && rec->label == *target) ||
                               (l.target_label && *l.target_label == *target);
                if (reaches) {
                    batch.push_back(Json{{"event", std::string(event)},
                                         {"id", l.id},
                                         {"payload", payload},
                                         {"windowLabel", rec->label}});
                }
            }
        }
        if (batch.empty()) {
            continue;
        }
        auto r =
            webviews.call_function(rec->id, kDeliverBody, {{"json", deliver_text(batch)}}, nullptr);
        if (!r) {
            // A window that cannot be reached does not stop the others, and emit still reports
            // success.
            log::debug(kTarget, "event {} not delivered to {}: {}", event, rec->label, r.error());
        }
    }
    return {};
}

// Ids come from one counter for all windows, so two windows do not get the same id.
std::uint64_t Runtime::listen(const std::shared_ptr<WindowRecord>& rec, std::string event,
                              std::optional<std::string> target) {
    std::uint64_t id = next_listener_id++;
    std::lock_guard lock(mutex);
    rec->listeners.push_back(Listener{id, std::move(event), std::move(target)});
    return id;
}

void Runtime::unlisten(const std::shared_ptr<WindowRecord>& rec, std::string_view event,
                       std::uint64_t id) {
    std::lock_guard lock(mutex);
    // Id and event name must both match; if they do not, nothing is removed and no error is
    // raised.
    std::erase_if(rec->listeners,
                  [&](const Listener& l) { return l.id == id && l.event == event; });
}

// ── run events ──

void Runtime::dispatch_run_event(RunEvent& event) {
    App app(shared_from_this());
    for (auto& p : plugins) {
        try {
            p->on_event(app, event);
        } catch (const std::exception& e) {
            log::error(kTarget, "plugin {} failed on a run event: {}", p->name(), e.what());
        }
    }
    // Before start has finished, plugins receive events but the application's handler does not.
    if (!ready || !run_handler) {
        return;
    }
    try {
        run_handler(app, event);
    } catch (const std::exception& e) {
        log::error(kTarget, "the run-event handler failed: {}", e.what());
    }
}

// Handlers may veto the exit; exiting then stays false and a later request asks again. Once it is
// accepted, further requests return at once.
void Runtime::request_exit(std::optional<int> code) {
    if (exiting) {
        return;
    }
    RunEvent ev = run_event::ExitRequested{code, false};
    dispatch_run_event(ev);
    if (std::get<run_event::ExitRequested>(ev).prevented) {
        return;
    }
    // Set before the windows go, or the destruction of the last one would ask for another exit
    // through on_window_event.
    exiting = true;
    for (const auto& rec : records()) {
        (void)windows.destroy(rec->id);
    }
    {
        std::lock_guard lock(mutex);
        // Destroy notices that arrive after this find no record and are ignored.
        window_records.clear();
    }
    loop.quit(code.value_or(0));
}

// The first window or setup failure ends the start: ready stays false and no Ready event is
// raised. Windows marked as not to be created are skipped.
Status Runtime::start() {
    for (const auto& w : manifest.config.app.windows) {
        if (!w.create) {
            continue;
        }
        if (auto r = create_window(w, {}, nullptr); !r) {
            return std::unexpected(r.error());
        }
    }
    if (setup_hook) {
        App app(shared_from_this());
        Status s;
        try {
            s = setup_hook(app);
        } catch (const std::exception& e) {
            // An exception from the setup hook is treated like an error it returns.
            s = std::unexpected(std::string(e.what()));
        }
        if (!s) {
            return std::unexpected(fw::fmt("Failed to setup app: {}", s.error()));
        }
    }
    // Must be set before the dispatch, or the run handler would miss Ready itself.
    ready = true;
    RunEvent ev = run_event::Ready{};
    dispatch_run_event(ev);
    return {};
}

// ── window events from the platform ──

void Runtime::on_window_event(plat::WindowId id, const plat::WindowEvent& event) {
    auto rec = record_by_id(id);
    if (!rec) {
        return;  // a window of another part (or one already forgotten at exit)
    }
    const std::string label = rec->label;
    // The name is copied into each event, so handlers do not depend on the record staying in the
    // list.
    auto to_run = [&](WindowEvent e) {
        RunEvent ev = run_event::Window{label, std::move(e)};
        dispatch_run_event(ev);
    };
    std::visit(
        Overloaded{
            [&](const plat::Moved& m) {
                (void)emit(label, page_events::kMoved, position_json(m.position));
                to_run(window_event::Moved{m.position});
            },
            [&](const plat::Resized& r) {
                (void)emit(label, page_events::kResized, size_json(r.size));
                to_run(window_event::Resized{r.size});
            },
            [&](const plat::CloseRequested&) { request_close(rec); },
            [&](const plat::FocusChanged& f) {
                (void)emit(label, f.focused ? page_events::kFocus : page_events::kBlur, nullptr);
                to_run(window_event::Focused{f.focused});
            },
            [&](const plat::Destroyed&) {
                {
                    std::lock_guard lock(mutex);
                    // Removed before the event goes out, so the closed window is not called; other
                    // windows that listen with this label as their target still hear of it. rec
                    // keeps the record alive to the end of this function.
                    std::erase(window_records, rec);
                }
                staged.forget(rec->id);
                (void)emit(label, page_events::kDestroyed, nullptr);
                to_run(window_event::Destroyed{});
                bool none_left;
                {
                    std::lock_guard lock(mutex);
                    // Counted after the handlers have run, so a window that one of them opened in
                    // reply keeps the application going.
                    none_left = window_records.empty();
                }
                if (none_left && !exiting) {
                    // No code is given, so handlers can tell this from an explicit exit; if nobody
                    // objects the loop ends with 0.
                    request_exit(std::nullopt);
                }
            },
            [&](const plat::ScaleChanged& s) {
                (void)emit(label, page_events::kScaleChange,
                           Json{{"scaleFactor", s.scale_factor}, {"size", size_json(s.size)}});
                to_run(window_event::ScaleFactorChanged{s.scale_factor, s.size});
            },
            [&](const plat::ThemeChanged& t) {
                (void)emit(label, page_events::kThemeChanged, plat::theme_name(t.theme));
                to_run(window_event::ThemeChanged{t.theme == plat::Theme::dark ? Theme::Dark
                                                                               : Theme::Light});
            },
            [&](const plat::DragDrop& d) {
                // Indexed by the platform's kind, so value 2 reads "drop". The order must follow
                // that enum, and the cast below needs the same numbers in
                // window_event::DragDrop::Kind.
                static constexpr const char* kinds[] = {"enter", "over", "drop", "leave"};
                (void)emit(label, page_events::kDragDrop,
                           Json{{"type", kinds[static_cast<int>(d.kind)]},
                                {"paths", d.paths},
                                {"position", position_json(d.position)}});
                to_run(window_event::DragDrop{
                    static_cast<window_event::DragDrop::Kind>(static_cast<int>(d.kind)), d.paths,
                    d.position});
            },
        },
        event);
}

// Called for both stages of a load. Only the start clears listeners, since by the end the new page
// may have registered its own. The lock is released before the hook runs, so the hook can emit or
// look up windows, and an exception from it is only logged.
void Runtime::on_load(plat::WindowId id, const plat::LoadEvent& load) {
    auto rec = record_by_id(id);
    if (!rec) {
        return;
    }
    if (load.stage == plat::LoadEvent::Stage::started) {
        // A new document: the old page's listeners are gone with it.
        std::lock_guard lock(mutex);
        rec->listeners.clear();
    }
    if (rec->page_load_hook) {
        WebviewWindow w(shared_from_this(), rec->label, rec->id);
        PageLoadEvent e{load.stage == plat::LoadEvent::Stage::started
                            ? PageLoadEvent::Stage::Started
                            : PageLoadEvent::Stage::Finished,
                        load.url};
        try {
            rec->page_load_hook(w, e);
        } catch (const std::exception& ex) {
            log::error(kTarget, "the page-load hook of {} failed: {}", rec->label, ex.what());
        }
    }
}

}  // namespace fw::detail
