/*
 * Connects the supervisor of the companion process to the real system and starts and stops it.
 * real_ports fills a set of callbacks for probing, time, logging and launching, so the supervising
 * code can be run with other callbacks. A launched companion is shared between the object that can
 * kill it and a drain that follows its events and notes its exit; a common flag tells the two
 * kinds of exit apart. Stopping works on the managed record under its mutex.
 */
#include "api_process/companion.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "api_process/constants.hpp"
#include "api_process/port_listeners.hpp"
#include "api_process/probe.hpp"
#include "api_process/stop.hpp"
#include "api_process/utf8_lossy.hpp"
#include "framework/log.hpp"
#include "framework/plugins/child_process/child_process_plugin.hpp"
#include "manifest/configuration.hpp"

namespace lirn::api_process {
namespace {

// The companion as the record holds it: the child started through the plugin.
class PluginChild final : public CompanionChild {
  public:
    PluginChild(std::shared_ptr<plat::ChildProcess> process,
                std::shared_ptr<std::atomic<bool>> killed)
        : process_(std::move(process)), killed_(std::move(killed)) {}
    std::expected<void, std::string> kill() override {
        // The flag must be set before the kill. In the other order the drain could see the end of
        // the process first and log a wanted stop as a warning.
        killed_->store(true);
        return process_->kill();
    }

  private:
    std::shared_ptr<plat::ChildProcess> process_;
    std::shared_ptr<std::atomic<bool>> killed_;
};

fw::plugins::ChildProcessPlugin* child_plugin(const fw::App& app) {
    return app.plugin_as<fw::plugins::ChildProcessPlugin>("shell");
}

// Receives the child's events one by one and drops them, until the channel closes; its end is
// noted for the supervisor and logged.
void drain_api_events(std::shared_ptr<plat::ChildEvents> events,
                      std::shared_ptr<CompanionExit> exit,
                      std::shared_ptr<std::atomic<bool>> killed) {
    // Blocks between events and ends only when the channel closes, not at the terminated event, so
    // whatever still follows that event is received too.
    while (auto event = events->next()) {
        if (event->kind != plat::ChildEvent::Kind::terminated) {
            continue;
        }
        const std::string status = exit_status_text(event->code, event->signal);
        exit->set(status);
        facade_log()(killed->load() ? LogLevel::Info : LogLevel::Warn, kLogTarget,
                     "Lirn API sidecar exited (" + status + ")");
    }
}

}  // namespace

// The code wins if both are present: code 1 gives "exit code 1", signal 9 alone gives "signal 9".
std::string exit_status_text(std::optional<int> code, std::optional<int> signal) {
    if (code) {
        return "exit code " + std::to_string(*code);
    }
    if (signal) {
        return "signal " + std::to_string(*signal);
    }
    return "exit status unknown";
}

// Levels other than Error and Warn are written as Info.
LogFn facade_log() {
    return [](LogLevel level, std::string_view target, const std::string& message) {
        const auto fw_level = level == LogLevel::Error  ? fw::log::Level::Error
                              : level == LogLevel::Warn ? fw::log::Level::Warn
                                                        : fw::log::Level::Info;
        if (fw::log::enabled(fw_level))
            fw::log::write(fw_level, target, message);
    };
}

// The callbacks hold their own copy of app, since they run later on the supervisor's thread, after
// this reference may be gone. They look the plugin up at each call, so a missing plugin becomes an
// error or an empty result at that moment and not here.
SupervisorPorts real_ports(const fw::App& app) {
    SupervisorPorts ports;
    ports.probe = [](std::string_view path) { return probe_http(path); };
    ports.reuse_enabled = [] { return api_reuse_enabled(); };
    ports.log = facade_log();
    // Copies ports.log at this point, so the log has to be assigned before this line.
    ports.kill_port_listeners = [log = ports.log] { kill_port_listeners(log); };
    ports.foreign_listener_owner = [] {
        return foreign_listener_owner("/proc", kApiPort, ::getuid());
    };
    ports.now = [] { return std::chrono::steady_clock::now(); };
    ports.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    ports.companion_path = [app]() -> std::expected<std::filesystem::path, std::string> {
        auto* plugin = child_plugin(app);
        if (plugin == nullptr)
            return std::unexpected("the child-process plugin is not added");
        return plugin->sidecar_path(kCompanionProgram);
    };
    ports.executable_path = [app]() -> std::optional<std::string> {
        auto* plugin = child_plugin(app);
        if (plugin == nullptr)
            return std::nullopt;
        auto exe = plugin->current_executable();
        return exe ? std::optional(exe->string()) : std::nullopt;
    };
    ports.cloud_url_env = []() -> std::optional<std::string> {
        const char* value = std::getenv("LIRN_CLOUD_URL");
        // A value that is not valid UTF-8 is treated as if the variable were not set.
        if (value == nullptr || !is_valid_utf8(value))
            return std::nullopt;
        return std::string(value);
    };
    ports.launch = [app](const LaunchSettings& settings)
        -> std::expected<std::unique_ptr<CompanionChild>, std::string> {
        auto* plugin = child_plugin(app);
        if (plugin == nullptr)
            return std::unexpected("the child-process plugin is not added");
        auto spawned = plugin->spawn({settings.program, {}, settings.env, {}});
        if (!spawned)
            return std::unexpected(spawned.error());
        auto events = spawned->events;
        // Starts as false, so an end that no kill() preceded is logged as a warning.
        auto killed = std::make_shared<std::atomic<bool>>(false);
        auto child = std::make_unique<PluginChild>(spawned->process, killed);
        // Captures shared pointers only and not the child itself, so the drain can go on after the
        // record has dropped the child.
        auto drain = [events, exit = child->exit, killed] {
            drain_api_events(events, exit, killed);
        };
        // The drain waits on the child's events for as long as the companion runs: it gets a
        // thread of its own instead of holding one of the async runtime's few workers (shared by
        // the host's commands and the wake-ups, and waited for when the program ends).
        try {
            // The thread receives a copy of drain. If no thread can be created, the original is
            // still intact and goes to the async runtime instead, at the price of one of its
            // workers.
            std::thread(drain).detach();
        } catch (const std::system_error&) {
            (void)app.spawn(drain);
        }
        return child;
    };
    ports.builtin_cloud_origin = std::string(manifest::account_service_origin());
    return ports;
}

void spawn_api_supervisor(fw::App app) {
    // Must be a statement of its own: inside the call below, app could be moved away before
    // real_ports reads it, as the order of evaluating arguments is not fixed.
    auto ports = real_ports(app);
    spawn_api_supervisor(std::move(app), std::move(ports));
}

void spawn_api_supervisor(fw::App app, SupervisorPorts ports) {
    try {
        // The detached thread owns app and the ports, because nobody joins it and the caller's
        // objects are gone by then. If it can't be created the program aborts, since nothing would
        // supervise the back end.
        std::thread([app = std::move(app), ports = std::move(ports)]() mutable {
            auto guard = app.state<ApiProcessGuard>();
            supervise_api(guard.get(), ports);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("lirn: failed to spawn thread\n", stderr);
        std::abort();
    }
}

// Takes the port clean-up as a parameter so that a caller can replace it; the overload below
// passes the real one. Without a managed record there is nothing to stop.
void stop_api_if_managed(const fw::App& app, const std::function<void()>& kill_port_listeners) {
    auto guard = app.state<ApiProcessGuard>();
    if (!guard)
        return;
    // Held until stop_api_child returns, so other holders of this mutex, such as check_backend,
    // wait and don't see a half-stopped record.
    std::lock_guard lock(guard->mutex);
    stop_api_child(guard->record, kill_port_listeners, facade_log());
}

void stop_api_if_managed(const fw::App& app) {
    stop_api_if_managed(app, [] { kill_port_listeners(facade_log()); });
}

}  // namespace lirn::api_process
