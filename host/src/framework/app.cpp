/*
 * Forwards the application handle's calls to the Runtime that its copies share, and drives that
 * Runtime from start to close. run posts the start as a task, runs the loop, reports Exit and then
 * closes. Managed values are reached under the Runtime's mutex, while work for the main thread
 * goes through its loop. A default-constructed handle has no Runtime, so these calls need one made
 * with it.
 */
#include "framework/app.hpp"

#include "framework/detail/runtime.hpp"
#include "framework/fmt.hpp"
#include "framework/log.hpp"

namespace fw {

const Config& App::config() const {
    return rt_->manifest.config;
}
const PackageInfo& App::package_info() const {
    return rt_->manifest.package_info;
}
const HostManifest& App::manifest() const {
    return rt_->manifest;
}

std::optional<WebviewWindow> App::get_webview_window(std::string_view label) const {
    auto rec = rt_->record_by_label(label);
    if (!rec) {
        return std::nullopt;
    }
    return WebviewWindow(rt_, rec->label, rec->id);
}

std::vector<WebviewWindow> App::webview_windows() const {
    std::vector<WebviewWindow> out;
    for (const auto& r : rt_->records()) {
        out.emplace_back(rt_, r->label, r->id);
    }
    return out;
}

Result<WebviewWindow> App::create_configured_window(std::string_view label) const {
    const WindowConfig* config = rt_->manifest.config.find_window(label);
    if (config == nullptr) {
        return std::unexpected(fw::fmt("no window `{}` in the configuration", label));
    }
    return WebviewWindowBuilder::from_config(*this, *config).build();
}

// No label means no restriction to one target; emit_to passes one through the same call.
Status App::emit(std::string_view event, const Json& payload) const {
    return rt_->emit(std::nullopt, event, payload);
}

Status App::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
    return rt_->emit(std::string(label), event, payload);
}

std::optional<std::vector<std::uint8_t>> App::take_staged_bytes(const WebviewWindow& window,
                                                                std::string_view ref) const {
    return rt_->staged.take(window.native_id(), ref, rt_->loop.now());
}

bool App::is_main_thread() const {
    return rt_->on_main();
}

Status App::run_on_main_thread(std::function<void()> task) const {
    if (!rt_->loop.post(std::move(task))) {
        return std::unexpected(std::string(detail::kLoopStopped));
    }
    return {};
}

AsyncRuntime& App::async_runtime() const {
    return *rt_->async;
}

bool App::spawn(std::function<void()> task) const {
    return rt_->async->spawn(std::move(task));
}

void App::exit(int code) const {
    // The loop belongs to the Runtime, so a queued task with a strong pointer would keep its own
    // owner alive. If the Runtime is gone by then, nothing happens.
    std::weak_ptr<detail::Runtime> weak = rt_;
    // Always through the loop: the exit request must not run inside the caller's own handler.
    (void)rt_->loop.post([weak, code] {
        if (auto rt = weak.lock()) {
            rt->request_exit(code);
        }
    });
}

const PathResolver& App::path() const {
    return rt_->paths;
}

Result<std::filesystem::path> App::local_data_dir() const {
    return rt_->paths.app_local_data_dir();
}

std::filesystem::path App::webview_data_dir() const {
    return rt_->webview_data_dir;
}

bool App::manage_any(std::type_index type, std::shared_ptr<void> value) const {
    std::lock_guard lock(rt_->mutex);
    // emplace leaves a value already stored for this type untouched and reports false.
    return rt_->managed.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> App::state_any(std::type_index type) const {
    std::lock_guard lock(rt_->mutex);
    auto it = rt_->managed.find(type);
    // The pointer is copied under the lock, so the caller's value outlives a close() that empties
    // the map.
    return it == rt_->managed.end() ? nullptr : it->second;
}

Plugin* App::plugin(std::string_view name) const {
    // The returned pointer is not owned by the caller and is valid only until close() destroys the
    // plugins.
    for (auto& p : rt_->plugins) {
        if (p->name() == name) {
            return p.get();
        }
    }
    return nullptr;
}

ResourceTable& App::resources() const {
    return rt_->resources;
}

plat::Platform& App::platform() const {
    return *rt_->platform;
}

Status App::start(RunEventHandler handler) {
    rt_->run_handler = std::move(handler);
    return rt_->start();
}

Result<int> App::run(RunEventHandler handler) {
    rt_->run_handler = std::move(handler);
    auto rt = rt_;
    // Ready comes from inside the loop, as its first piece of work.
    (void)rt->loop.post([rt] {
        // The failure is kept for after the loop; since run answers with that error, the 101 never
        // reaches its caller.
        if (auto s = rt->start(); !s) {
            rt->setup_error = s.error();
            rt->exiting = true;
            rt->loop.quit(101);
        }
    });
    const int code = rt->loop.run();
    // A failed set-up leaves here, so neither the Exit event nor close() follows.
    if (rt->setup_error) {
        return std::unexpected(*rt->setup_error);
    }
    // Sent before close(), which clears the handler that receives it.
    RunEvent ev = run_event::Exit{code};
    rt->dispatch_run_event(ev);
    close();
    log::flush();
    return code;
}

void App::close() {
    // Keeps the Runtime alive while handles stored inside it are dropped below.
    auto rt = rt_;
    rt->async->shutdown();
    // Work still queued to the main thread (it may hold the application) is dropped with the loop.
    rt->exiting = true;
    // After run() the loop has normally ended already; a stepped loop may still be open and is
    // told to quit.
    if (!rt->loop.stopped()) {
        rt->loop.quit(0);
    }
    // Moving the list out first means a plugin's destructor that looks up a plugin finds none.
    std::vector<std::unique_ptr<Plugin>> plugins = std::move(rt->plugins);
    std::vector<std::shared_ptr<detail::WindowRecord>> records;
    std::map<std::type_index, std::shared_ptr<void>> managed;
    {
        // The swaps leave empty containers behind, so from here on state() answers null. Only the
        // swaps need the lock.
        std::lock_guard lock(rt->mutex);
        records.swap(rt->window_records);
        managed.swap(rt->managed);
    }
    rt->setup_hook = nullptr;
    rt->invoke_handler = nullptr;
    rt->run_handler = nullptr;
    rt->ready = false;
    // Dropped outside the lock: their destructors may use the application.
    plugins.clear();
    records.clear();
    managed.clear();
}

}  // namespace fw
