#pragma once
// The application handle: cheap to copy, usable from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/async_runtime.hpp"
#include "framework/config.hpp"
#include "framework/events.hpp"
#include "framework/paths.hpp"
#include "framework/resources.hpp"
#include "framework/result.hpp"
#include "framework/webview_window.hpp"
#include "framework/window_builder.hpp"

namespace plat {
class Platform;
}

namespace fw {

class Plugin;

using RunEventHandler = std::function<void(App&, RunEvent&)>;

class App {
  public:
    App() = default;
    explicit App(std::shared_ptr<detail::Runtime> rt) : rt_(std::move(rt)) {}

    // ── configuration ──
    const Config& config() const;
    const PackageInfo& package_info() const;
    const HostManifest& manifest() const;

    // ── windows ──
    std::optional<WebviewWindow> get_webview_window(std::string_view label) const;
    // Every window, in creation order.
    std::vector<WebviewWindow> webview_windows() const;
    // Creates a configured window by its label (see WebviewWindowBuilder for adjusted ones).
    Result<WebviewWindow> create_configured_window(std::string_view label) const;

    // ── events to pages ──
    // Every listener of `event` in every web view. From any thread.
    Status emit(std::string_view event, const Json& payload) const;
    // The web views labelled `label` (their listeners whose target is Any or that label) and every
    // listener anywhere whose target is that label.
    Status emit_to(std::string_view label, std::string_view event, const Json& payload) const;

    // ── payloads pages staged beside the bridge (framework/staged_bytes.hpp) ──
    // The bytes the page of `window` staged under `ref`, handed over once; nothing when there are
    // none. From any thread.
    std::optional<std::vector<std::uint8_t>> take_staged_bytes(const WebviewWindow& window,
                                                               std::string_view ref) const;

    // ── threads ──
    bool is_main_thread() const;
    // Queues `task` to the main thread; tasks run in the order queued. Fails once the event loop
    // has stopped (the task is dropped).
    Status run_on_main_thread(std::function<void()> task) const;
    AsyncRuntime& async_runtime() const;
    // Runs `task` on the async runtime; false once it is shutting down.
    bool spawn(std::function<void()> task) const;

    // Asks the application to exit with `code` (from any thread): ExitRequested goes to the
    // run-event handler, which may prevent it; otherwise every window closes and the loop stops.
    void exit(int code) const;

    // ── folders ──
    const PathResolver& path() const;
    // The local data folder followed by the identifier (~/.local/share/com.brindel.lirn).
    Result<std::filesystem::path> local_data_dir() const;
    // The one website-data folder every web view shares ("main-webview" in the local data
    // folder, or the relative "main-webview" when that cannot be determined).
    std::filesystem::path webview_data_dir() const;

    // ── managed state (one value per type; a second manage() of a type is refused) ──
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return manage_any(std::type_index(typeid(T)),
                          std::static_pointer_cast<void>(std::move(value)));
    }
    template <class T>
    bool manage(T value) const {
        return manage<T>(std::make_shared<T>(std::move(value)));
    }
    // The managed value of type T; nullptr when none is managed.
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_any(std::type_index(typeid(T))));
    }

    // ── plugins, resources, platform ──
    Plugin* plugin(std::string_view name) const;
    template <class P>
    P* plugin_as(std::string_view name) const {
        return dynamic_cast<P*>(plugin(name));
    }
    ResourceTable& resources() const;
    plat::Platform& platform() const;

    const std::shared_ptr<detail::Runtime>& runtime() const { return rt_; }
    explicit operator bool() const { return rt_ != nullptr; }

    // Runs the event loop with `handler` until the application exits; answers the exit code, or
    // "Failed to setup app: {}" when the set-up hook failed (nothing of the set-up is undone).
    Result<int> run(RunEventHandler handler);

    // For tests that drive a stepped loop: Ready, the configured windows and the set-up hook, as
    // run() does before it enters the loop.
    Status start(RunEventHandler handler);

    // Ends the application's state: stops the async runtime, then drops the plugins, the windows'
    // records and hooks, the managed state and the handlers, so that handles kept inside them (a
    // plugin's App, a hook's window) no longer keep one another alive. run() does it when the loop
    // has ended; tests that drive a stepped loop call it when they are done. Main thread.
    void close();

  private:
    bool manage_any(std::type_index type, std::shared_ptr<void> value) const;
    std::shared_ptr<void> state_any(std::type_index type) const;
    std::shared_ptr<detail::Runtime> rt_;
};

}  // namespace fw
