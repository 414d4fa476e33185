/*
 * Keeps the host connected to the back end's download-watch stream from a detached thread that
 * repeats bridge_round without end. In a session the bytes from http_stream go through SseReader,
 * which cuts them into frames; each frame that parses becomes an event, and handle_stream_event
 * acts on it through HostDetectedEnv. A session's failure comes back as text for the log, and the
 * next round starts after the pause. The announced paths live in a process-wide map and outlast a
 * session, while the settings cache starts empty with each one.
 */
#include "download_watch_notify/bridge.hpp"

#include <system_error>
#include <thread>

#include "api_process/constants.hpp"
#include "download_watch_notify/constants.hpp"
#include "download_watch_notify/detected.hpp"
#include "download_watch_notify/sse_reader.hpp"
#include "framework/log.hpp"
#include "http_client/http_client.hpp"
#include "platform/thread_name.hpp"

namespace lirn::download_watch_notify {
namespace {

using http_client::http_get;
using http_client::http_stream;
using http_client::init_http;
using http_client::StreamHandlers;

std::string api_url(std::string_view path) {
    return api_process::api_origin() + std::string(path);
}

// A missing window or an unreadable state counts as background, because handle_stream_event drops
// a detection when the window is in front. In doubt the detection therefore goes on to the
// notification and the event.
bool is_main_window_background(const fw::App& app) {
    const auto main = app.get_webview_window("main");
    if (!main) {
        fw::log::info(kLogTarget, "download-watch background check: no main window -> background");
        return true;
    }
    const auto state = main->state();
    if (!state) {
        fw::log::warn(kLogTarget,
                      "download-watch background check: hwnd failed ({}) -> treat as background",
                      state.error());
        return true;
    }
    const bool iconic = state->minimized;
    const bool foreground = state->focused;
    // A window that is open but lacks the focus counts as background too: iconic=false with
    // foreground=false gives true.
    const bool background = iconic || !foreground;
    fw::log::info(
        kLogTarget, "download-watch background check: iconic={} foreground={} -> background={}",
        iconic ? "true" : "false", foreground ? "true" : "false", background ? "true" : "false");
    return background;
}

class HostDetectedEnv final : public DetectedEnv {
  public:
    HostDetectedEnv(const fw::App& app, const BringForward& bring_forward)
        : app_(app), bring_forward_(bring_forward) {}

    bool is_main_window_background() override {
        return download_watch_notify::is_main_window_background(app_);
    }
    bool background_notify_enabled() override {
        // The request is made only when the cached value is missing or too old. The status isn't
        // looked at here: a body without the setting reads as true, and so does a failed request.
        return fetch_background_notify_setting(cache_, SteadyClock::now(), [] {
            auto answer = http_get(api_url(kLibrarySettingsPath), kSettingsRequestLimit);
            return answer ? std::optional(std::move(answer->body)) : std::nullopt;
        });
    }
    fw::Status show_toast(const std::string& title, const std::string& body,
                          const std::string& target) override {
        return show_download_toast(app_, title, body, target, bring_forward_);
    }
    void emit_detected(const DownloadWatchDetectedPayload& payload) override {
        (void)app_.emit(kDetectedEvent, payload_json(payload));
    }

  private:
    // References, not copies: they point into HostBridgeEnv, which outlives this object because a
    // session runs inside its run_session call.
    const fw::App& app_;
    const BringForward& bring_forward_;
    BackgroundNotifyCache cache_;  // one per stream session
};

// The reader and the environment are local, so half a frame left by a broken connection can't run
// into the next session's first frame.
std::string download_watch_sse_loop(const fw::App& app, const BringForward& bring_forward) {
    HostDetectedEnv env(app, bring_forward);
    SseReader reader;
    std::string read_error;
    const auto on_frame = [&](const std::string& data) {
        // A frame that yields no event is passed over and the stream goes on.
        if (auto event = parse_stream_event(data))
            handle_stream_event(*event, env, notified_paths());
    };
    StreamHandlers handlers;
    handlers.on_status = [](long status) {
        // Refuses any answer outside 200 to 299, so the body of an error page isn't taken for
        // frames.
        if (status < 200 || status > 299)
            return false;
        fw::log::info(kLogTarget, "download-watch shell bridge SSE connected");
        return true;
    };
    handlers.on_bytes = [&](std::string_view bytes) {
        // The reader counts the frames it drops, so comparing the count before and after feed
        // shows a loss. Several frames dropped in one call give one warning.
        const std::size_t dropped = reader.dropped_frames();
        auto fed = reader.feed(bytes, on_frame);
        if (reader.dropped_frames() != dropped)
            fw::log::warn(kLogTarget, "download-watch shell bridge dropped an oversized frame");
        if (!fed) {
            read_error = fed.error();
            return false;
        }
        return true;
    };
    auto ended = http_stream(api_url(kStreamPath), {"Accept: text/event-stream"}, handlers);
    // When on_bytes stopped the stream, the reader's error is the real cause, so it goes before
    // whatever http_stream reports about the stop.
    if (!read_error.empty())
        return read_error;
    if (!ended)
        return ended.error();
    // Tested before finish, so leftover bytes are read as a last frame only after a successful
    // answer.
    if (*ended < 200 || *ended > 299)
        return "SSE status " + std::to_string(*ended);
    // A last line without a line feed is read before the end.
    if (auto last = reader.finish(on_frame); !last)
        return last.error();
    return "SSE stream closed";
}

class HostBridgeEnv final : public BridgeLoopEnv {
  public:
    HostBridgeEnv(fw::App app, BringForward bring_forward)
        : app_(std::move(app)), bring_forward_(std::move(bring_forward)) {}

    api_process::BackendCheck backend_check() override { return api_process::check_backend(app_); }
    bool health_ok() override {
        auto answer = http_get(api_url(kHealthPath), kHealthRequestLimit, 0);
        return answer && answer->status == 200;
    }
    std::string run_session() override { return download_watch_sse_loop(app_, bring_forward_); }
    void sleep_for(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }

  private:
    fw::App app_;
    BringForward bring_forward_;
};

}  // namespace

void wait_for_api_health(BridgeLoopEnv& env) {
    std::string told;  // the refusal last written to the log
    for (;;) {
        const auto check = env.backend_check();
        // A standing that is neither accepted nor refused sends no request and writes no line; the
        // loop just tries again after the pause.
        if (check.standing == api_process::BackendStanding::accepted) {
            if (env.health_ok())
                return;
        } else if (check.standing == api_process::BackendStanding::refused &&
                   check.reason != told) {
            fw::log::warn(kLogTarget, "download-watch shell bridge waits: {}", check.reason);
            // Holds one reason only: refusals A, A, B, A write three lines, since the last A
            // differs from B.
            told = check.reason;
        }
        env.sleep_for(kHealthRetry);
    }
}

void bridge_round(BridgeLoopEnv& env) {
    wait_for_api_health(env);
    const std::string reason = env.run_session();
    // The reason may carry text from outside the host, so it is escaped to stay on one line.
    fw::log::warn(kLogTarget, "download-watch shell bridge session ended: {}",
                  fw::log::escape_untrusted(reason));
    // The pause follows every end, an orderly close included. Without it a healthy back end that
    // closes each stream at once would be reconnected to in a tight loop.
    env.sleep_for(kReconnectPause);
}

std::string bridge_thread_system_name() {
    return plat::truncated_thread_name(kBridgeThreadName);
}

void spawn_download_watch_bridge(const fw::App& app, BringForward bring_forward) {
    // Done before the thread exists, so that the bridge can't send a request ahead of it.
    init_http();
    try {
        // The thread owns its copy of the application handle, and through it everything it uses,
        // for as long as the process runs.
        std::thread([env = std::make_shared<HostBridgeEnv>(app, std::move(bring_forward))] {
            plat::set_current_thread_name(kBridgeThreadName);
            fw::log::info(kLogTarget, "download-watch shell bridge started");
            for (;;)
                bridge_round(*env);
        }).detach();
    } catch (const std::system_error&) {
        // The host runs without the bridge.
    }
}

}  // namespace lirn::download_watch_notify
