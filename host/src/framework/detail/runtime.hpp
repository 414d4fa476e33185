#pragma once
// The framework's shared state behind every App and WebviewWindow handle. Internal: product code
// uses app.hpp and webview_window.hpp.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/app.hpp"
#include "framework/builder.hpp"
#include "framework/csp.hpp"
#include "framework/detail/window_rules.hpp"
#include "framework/oneshot.hpp"
#include "framework/rate_limit.hpp"
#include "framework/staged_bytes.hpp"
#include "platform/input.hpp"
#include "platform/launcher.hpp"
#include "platform/monitors.hpp"
#include "platform/platform.hpp"
#include "platform/webviews.hpp"
#include "platform/windows.hpp"

namespace fw::detail {

struct Listener {
    std::uint64_t id = 0;
    std::string event;
    std::optional<std::string> target_label;  // empty: Any
};

struct WindowRecord {
    std::string label;
    plat::WindowId id = 0;
    std::string token;  // the per-web-view secret of the bridge script
    PageLoadHook page_load_hook;
    std::vector<Listener> listeners;
};

// The text of "the event loop has stopped" errors (a hop to the main thread that cannot happen).
inline constexpr std::string_view kLoopStopped = "the event loop has stopped";

struct Runtime : std::enable_shared_from_this<Runtime> {
    Runtime(HostManifest manifest, std::shared_ptr<plat::Platform> platform, BuildOptions options);
    ~Runtime();

    // ── set-up ──
    void install_platform_handlers();

    // ── main-thread hop ──
    bool on_main() const { return loop.is_main_thread(); }
    // Runs `f` on the main thread and waits for its answer (at once when already there).
    template <class R, class F>
    R call_on_main(F&& f) {
        if (on_main()) {
            return f();
        }
        auto [tx, rx] = oneshot<R>();
        // Only the posted task holds the sender: a loop that drops the task unrun drops the
        // sender with it, which wakes the wait below instead of leaving it hanging.
        auto sender = std::make_shared<OneshotSender<R>>(std::move(tx));
        if (!loop.post([sender = std::move(sender), f = std::forward<F>(f)]() mutable {
                sender->send(f());
            })) {
            return R(std::unexpected(std::string(kLoopStopped)));
        }
        auto got = rx.recv();
        if (!got) {
            return R(std::unexpected(std::string(kLoopStopped)));
        }
        return std::move(*got);
    }

    // ── windows ──
    std::shared_ptr<WindowRecord> record_by_label(std::string_view label) const;
    std::shared_ptr<WindowRecord> record_by_id(plat::WindowId id) const;
    std::vector<std::shared_ptr<WindowRecord>> records() const;
    // Main thread. `share_process_with`: the window whose web process the new web view joins.
    Result<WebviewWindow> create_window(const WindowConfig& config,
                                        const std::vector<InitScript>& scripts, PageLoadHook hook,
                                        std::optional<plat::WindowId> share_process_with = {});
    // Whether a page may create a web-view window under `label` (the manifest's label patterns).
    bool page_may_create(std::string_view label) const;
    // Whether a window a page creates under `label` joins that page's web process.
    bool page_window_joins_creator(std::string_view label) const;
    // Main thread: the close request (run-event handler, page event), then destroy unless
    // prevented.
    void request_close(const std::shared_ptr<WindowRecord>& rec);
    // A window-level operation on the main thread, for the window `label` with the id `id`.
    Status with_window(std::string_view label, plat::WindowId id,
                       std::function<Status(plat::WindowId)> op);
    template <class T>
    Result<T> query_window(std::string_view label, plat::WindowId id,
                           std::function<Result<T>(plat::WindowId)> op) {
        return call_on_main<Result<T>>([this, label = std::string(label), id, op]() -> Result<T> {
            auto rec = record_by_label(label);
            if (!rec || (id != 0 && rec->id != id)) {
                return std::unexpected(window_not_found(label));
            }
            return op(rec->id);
        });
    }

    // ── events ──
    Status emit(std::optional<std::string> target, std::string_view event, const Json& payload);
    std::uint64_t listen(const std::shared_ptr<WindowRecord>& rec, std::string event,
                         std::optional<std::string> target);
    void unlisten(const std::shared_ptr<WindowRecord>& rec, std::string_view event,
                  std::uint64_t id);

    // ── run events ──
    void dispatch_run_event(RunEvent& event);
    void request_exit(std::optional<int> code);
    Status start();  // Ready: configured windows, set-up hook, Ready to the handlers

    // ── bridge ──
    void on_script_message(plat::WindowId id, plat::ScriptMessage message);
    void dispatch(Invocation inv);
    plat::SchemeResponse serve(const plat::SchemeRequest& request);
    // A page's payload for a later command (framework/staged_bytes.hpp).
    plat::SchemeResponse stage(const plat::SchemeRequest& request);
    plat::NavigationDecision on_navigation(plat::WindowId id, const plat::Navigation& nav);
    // Main thread: where a download goes (the save dialog), and its end.
    void on_download(plat::WindowId id, const plat::DownloadRequest& request,
                     plat::DownloadDestination destination);
    void on_download_done(plat::WindowId id, const std::filesystem::path& target,
                          const Status& status);
    void on_load(plat::WindowId id, const plat::LoadEvent& load);
    void on_window_event(plat::WindowId id, const plat::WindowEvent& event);

    // ── framework page operations (ops/*.cpp) ──
    void handle_window_op(std::string_view op, Invocation inv);
    void handle_webview_op(std::string_view op, Invocation inv);
    void handle_event_op(std::string_view op, Invocation inv);
    void handle_app_op(std::string_view op, Invocation inv);
    void handle_path_op(std::string_view op, Invocation inv);

    // ── data ──
    HostManifest manifest;
    std::optional<Csp> csp;
    std::shared_ptr<plat::Platform> platform;
    plat::MainLoop& loop;
    plat::Windows& windows;
    plat::WebViews& webviews;
    plat::Monitors& monitors;
    plat::Input& input;
    plat::Launcher& launcher;
    BuildOptions options;
    PathResolver paths;
    std::filesystem::path webview_data_dir;
    std::unique_ptr<AsyncRuntime> async;
    ResourceTable resources;
    std::vector<std::unique_ptr<Plugin>> plugins;
    SetupHook setup_hook;
    InvokeHandler invoke_handler;
    RunEventHandler run_handler;

    mutable std::mutex mutex;                                   // guards window_records and managed
    std::vector<std::shared_ptr<WindowRecord>> window_records;  // creation order
    std::map<std::type_index, std::shared_ptr<void>> managed;
    std::atomic<std::uint64_t> next_listener_id{1};
    StagedBytes staged;
    // Links that pages hand to the system browser: a few a second at most (main thread).
    RateLimit browser_opens{3, std::chrono::seconds(1)};
    bool ready = false;    // main thread
    bool exiting = false;  // main thread
    std::optional<std::string> setup_error;
};

// The bridge script a web view gets at document start (top frame only).
std::string bridge_script(std::string_view label, std::string_view token);

// The function body that hands delivered events to the page (argument: "json").
extern const char* const kDeliverBody;

}  // namespace fw::detail
