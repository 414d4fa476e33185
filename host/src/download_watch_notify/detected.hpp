#pragma once
// What the host does with one detected download: nothing while the main window is in front;
// in the background a notification (unless the library setting is off or the same path was
// announced less than 120 s ago) and the event "download-watch-shell-detected" to every window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "download_watch_notify/sse_reader.hpp"
#include "framework/result.hpp"

namespace lirn::download_watch_notify {

using SteadyClock = std::chrono::steady_clock;
using NowFn = std::function<SteadyClock::time_point()>;

// "0 B", "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB": one decimal above bytes, no unit above MB.
std::string format_file_size(std::uint64_t size_bytes);

// The body of a detected download's notification: "{name}（{size}）".
std::string detected_toast_body(const std::string& name, std::uint64_t size_bytes);

// Paths announced by a notification in the last 120 s, compared byte for byte. Thread-safe.
class NotifiedPathMap {
  public:
    explicit NotifiedPathMap(NowFn now) : now_(std::move(now)) {}
    bool was_recently_notified(const std::string& path);
    void remember_notified_path(const std::string& path);

  private:
    void prune(SteadyClock::time_point now);
    NowFn now_;
    std::mutex mutex_;
    std::map<std::string, SteadyClock::time_point> shown_;
};

// The process's map (never destroyed: the bridge thread may use it while the process ends).
NotifiedPathMap& notified_paths();

// The library setting `download_watch_background_notify` as one stream connection last read it.
struct BackgroundNotifyCache {
    std::optional<std::pair<SteadyClock::time_point, bool>> last;
};

// The setting from the body of GET /api/library/settings: a JSON boolean at
// /settings/download_watch_background_notify; true for anything else.
bool background_notify_from_body(std::string_view body);

// The setting, read through `fetch` (a body, or nothing when the request failed) at most once per
// 5 s; a failed read counts as true and is cached like a value.
bool fetch_background_notify_setting(BackgroundNotifyCache& cache, SteadyClock::time_point now,
                                     const std::function<std::optional<std::string>()>& fetch);

struct DownloadWatchDetectedPayload {
    std::string path;
    std::string name;
    std::uint64_t size_bytes = 0;
    bool background_notified = false;
};

fw::Json payload_json(const DownloadWatchDetectedPayload& payload);

// What handling a detection needs of the rest of the host.
class DetectedEnv {
  public:
    virtual ~DetectedEnv() = default;
    virtual bool is_main_window_background() = 0;
    virtual bool background_notify_enabled() = 0;
    virtual fw::Status show_toast(const std::string& title, const std::string& body,
                                  const std::string& target) = 0;
    virtual void emit_detected(const DownloadWatchDetectedPayload& payload) = 0;
};

// Acts on one frame's event: only "detected" with a non-empty path.
void handle_stream_event(const DownloadWatchStreamEvent& event, DetectedEnv& env,
                         NotifiedPathMap& notified);

}  // namespace lirn::download_watch_notify
