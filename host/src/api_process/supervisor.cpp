#include "api_process/supervisor.hpp"

#include <mutex>

#include "api_process/constants.hpp"
#include "api_process/stop.hpp"
#include "text/trim.hpp"
#include "text/url_mask.hpp"

namespace lirn::api_process {
namespace {

const std::string kEndpoint = std::string(kApiHost) + ":" + std::to_string(kApiPort);

// The tests of a listener on the port. Every call makes fresh requests.
class Listener {
  public:
    explicit Listener(const SupervisorPorts& ports) : ports_(ports) {}

    bool healthy() const {
        const auto answer = ports_.probe(kHealthPath);
        return answer && answer->status == 200;
    }
    bool library_routes() const {
        const auto settings = ports_.probe(kLibrarySettingsPath);
        if (!settings || settings->status != 200) {
            return false;
        }
        const auto blacklists = ports_.probe(kScanBlacklistsPath);
        return blacklists && blacklists->status == 200;
    }
    std::optional<std::string> version() const {
        const auto answer = ports_.probe(kVersionPath);
        return answer ? parse_api_version(answer->body) : std::nullopt;
    }
    bool version_matches() const {
        const auto reported = version();
        return reported && *reported == kBuiltinApiVersion;
    }
    bool compatible() const {
        return (ports_.reuse_enabled() && healthy() && library_routes()) ||
               (healthy() && library_routes() && version_matches());
    }
    std::string stale_reason() const {
        if (!library_routes()) {
            return "missing library routes (need " + std::string(kScanBlacklistsPath) + ")";
        }
        const auto reported = version();
        if (!reported) {
            return "listener not compatible with current build";
        }
        return "version mismatch (running " + *reported + ", expected " +
               std::string(kBuiltinApiVersion) + ")";
    }

  private:
    const SupervisorPorts& ports_;
};

// Writes the outcome unless the stop at exit has already run: the program is quitting, and the
// record stays as the stop left it. Answers whether it was written.
bool record_outcome(ApiProcessGuard& guard, ApiPhase phase, std::optional<std::string> error) {
    std::lock_guard lock(guard.mutex);
    if (guard.record.stop_done) {
        return false;
    }
    guard.record.phase = phase;
    guard.record.error_text = std::move(error);
    return true;
}

bool stopped(ApiProcessGuard& guard) {
    std::lock_guard lock(guard.mutex);
    return guard.record.stop_done;
}

// Whether the listener is still there after the last attempt.
bool clear_stale_listener(const Listener& listener, const SupervisorPorts& ports) {
    ports.log(LogLevel::Warn, kLogTarget,
              "Lirn API on " + kEndpoint + " is stale (" + listener.stale_reason() +
                  "); restarting listener");
    for (int attempt = 1; attempt <= kStaleClearAttempts; ++attempt) {
        ports.kill_port_listeners();
        ports.sleep(kStaleClearPause);
        if (!listener.healthy()) {
            return false;
        }
        ports.log(LogLevel::Warn, kLogTarget,
                  "Stale Lirn API still listening on port " + std::to_string(kApiPort) +
                      " (attempt " + std::to_string(attempt) + "/" +
                      std::to_string(kStaleClearAttempts) + ")");
    }
    return true;
}

std::expected<LaunchSettings, std::string> launch_settings(const SupervisorPorts& ports) {
    auto program = ports.companion_path();
    if (!program) {
        return std::unexpected("lirn-api sidecar missing (run scripts/run.sh first): " +
                               program.error());
    }
    LaunchSettings settings{*program, {}};
    if (auto exe = ports.executable_path()) {
        settings.env.emplace_back("LIRN_APP_LAUNCH_COMMAND", "\"" + *exe + "\"");
    }
    const std::string cloud =
        companion_cloud_url(ports.cloud_url_env(), ports.builtin_cloud_origin);
    settings.env.emplace_back("LIRN_CLOUD_URL", cloud);
    ports.log(LogLevel::Info, kLogTarget,
              "Lirn API sidecar LIRN_CLOUD_URL -> " + text::mask_url_userinfo(cloud));
    return settings;
}

void fail_start(ApiProcessGuard& guard, const SupervisorPorts& ports, const std::string& failure) {
    ports.log(LogLevel::Error, kLogTarget, "Lirn API subprocess spawn failed: " + failure);
    record_outcome(guard, ApiPhase::Error, failure);
}

// The started companion is not going to serve: log why, stop it (it is killed unless it has
// already ended, the port is cleared, the stop is marked done) and record the error.
void fail_after_start(ApiProcessGuard& guard, const SupervisorPorts& ports,
                      const std::string& text) {
    std::lock_guard lock(guard.mutex);
    if (guard.record.stop_done) {
        return;  // the stop at exit came first: the companion is gone and the record stays
    }
    ports.log(LogLevel::Error, kLogTarget, text);
    stop_api_child(guard.record, ports.kill_port_listeners, ports.log);
    guard.record.phase = ApiPhase::Error;
    guard.record.error_text = text;
}

void wait_for_readiness(ApiProcessGuard& guard, const Listener& listener,
                        const SupervisorPorts& ports, const CompanionExit& exit) {
    const auto deadline = ports.now() + kReadinessDeadline;
    auto pause = kFirstReadinessPause;
    for (;;) {
        if (stopped(guard)) {
            return;  // the program is quitting; the stop at exit has ended the companion
        }
        if (const auto ended = exit.status()) {
            fail_after_start(guard, ports, early_exit_text(*ended));
            return;
        }
        if (ports.now() >= deadline) {
            break;
        }
        if (listener.healthy()) {
            // Health answered by another user's program, or after our companion ended, is not
            // our companion's.
            if (const auto owner = ports.foreign_listener_owner()) {
                fail_after_start(guard, ports, foreign_listener_text(*owner));
                return;
            }
            if (const auto ended = exit.status()) {
                fail_after_start(guard, ports, early_exit_text(*ended));
                return;
            }
            if (record_outcome(guard, ApiPhase::Ready, std::nullopt)) {
                ports.log(LogLevel::Info, kLogTarget, "Lirn API ready");
            }
            return;
        }
        ports.sleep(pause);
        if (pause < kLongestReadinessPause) {
            pause += kReadinessPauseStep;
        }
    }
    fail_after_start(guard, ports, readiness_timeout_text());
}

}  // namespace

std::string companion_cloud_url(const std::optional<std::string>& env_value,
                                const std::string& builtin_origin) {
    if (env_value) {
        std::string trimmed(text::trim_whitespace(*env_value));
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    return builtin_origin;
}

std::string readiness_timeout_text() {
    return "Lirn API 在 " + std::to_string(kReadinessDeadline.count()) + " 秒内未就绪（" +
           std::string(kApiHost) + ":" + std::to_string(kApiPort) + std::string(kHealthPath) + "）";
}

std::string foreign_listener_text(uid_t owner) {
    return "端口 " + std::to_string(kApiPort) + " 已被另一个用户（uid " + std::to_string(owner) +
           "）的程序占用，Lirn API 无法启动";
}

std::string stale_survivor_text() {
    return "端口 " + std::to_string(kApiPort) + " 上不兼容的 Lirn API 无法停止，Lirn API 无法启动";
}

std::string early_exit_text(std::string_view exit_status) {
    return "Lirn API 在就绪前退出（" + std::string(exit_status) + "）";
}

void supervise_api(ApiProcessGuard* guard, const SupervisorPorts& ports) {
    const Listener listener(ports);

    // Another user's program on the port is never talked to, reused or signalled, and our own
    // companion could not bind there.
    if (const auto owner = ports.foreign_listener_owner()) {
        const std::string text = foreign_listener_text(*owner);
        ports.log(LogLevel::Error, kLogTarget, text);
        if (guard == nullptr) {
            ports.log(LogLevel::Error, kLogTarget,
                      "ApiProcessGuard state missing; cannot start Lirn API");
            return;
        }
        record_outcome(*guard, ApiPhase::Error, text);
        return;
    }

    // A listener that answers health is kept only when it is compatible; otherwise it is cleared.
    // One that does not answer health is left alone.
    bool survived_clearing = false;
    if (listener.healthy() && !listener.compatible()) {
        survived_clearing = clear_stale_listener(listener, ports);
    }

    if (guard == nullptr) {
        ports.log(LogLevel::Error, kLogTarget,
                  "ApiProcessGuard state missing; cannot start Lirn API");
        return;
    }

    // The start decision does not test the library routes: a listener that survived the clearing
    // is reused when the switch is on or its version matches.
    if (listener.healthy()) {
        if (ports.reuse_enabled() || listener.version_matches()) {
            if (record_outcome(*guard, ApiPhase::Ready, std::nullopt)) {
                ports.log(
                    LogLevel::Info, kLogTarget,
                    "Lirn API already listening on " + kEndpoint + ", reusing existing process");
            }
            return;
        }
        if (survived_clearing) {
            // Its health answers would pass for the companion's: nothing to start or wait for.
            const std::string text = stale_survivor_text();
            ports.log(LogLevel::Error, kLogTarget, text);
            record_outcome(*guard, ApiPhase::Error, text);
            return;
        }
    }

    auto settings = launch_settings(ports);
    if (!settings) {
        fail_start(*guard, ports, settings.error());
        return;
    }
    auto child = ports.launch(*settings);
    if (!child) {
        fail_start(*guard, ports, "failed to spawn lirn-api sidecar: " + child.error());
        return;
    }
    ports.log(LogLevel::Info, kLogTarget, "Lirn API subprocess started");
    std::shared_ptr<const CompanionExit> exit;
    {
        std::lock_guard lock(guard->mutex);
        if (guard->record.stop_done) {
            // The program is quitting and its one back-end stop has already run: a companion
            // started meanwhile would outlive the host, so it is stopped here instead of kept.
            ports.log(LogLevel::Info, kLogTarget, "Stopping Lirn API sidecar");
            if (auto killed = (*child)->kill(); !killed) {
                ports.log(LogLevel::Warn, kLogTarget,
                          "Failed to kill Lirn API sidecar: " + killed.error());
            }
            return;
        }
        // An older handle still held is released, not killed.
        exit = (*child)->exit;
        guard->record.child = std::move(*child);
        guard->record.holds_child = true;
    }
    wait_for_readiness(*guard, listener, ports, *exit);
}

}  // namespace lirn::api_process
