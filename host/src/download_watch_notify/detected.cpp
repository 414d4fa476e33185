/*
 * Decides what a detected download leads to and builds the texts and the JSON for it.
 * handle_stream_event asks its environment for the window's state and the setting, consults
 * NotifiedPathMap, may show a notification, and then emits the event with a flag telling whether
 * the user was notified. The map and the settings cache keep repeated detections from causing
 * repeated notifications and requests.
 */
#include "download_watch_notify/detected.hpp"

#include <cstdio>

#include "download_watch_notify/constants.hpp"
#include "framework/log.hpp"

namespace lirn::download_watch_notify {

std::string format_file_size(std::uint64_t size_bytes) {
    char text[64];
    if (size_bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(size_bytes));
    } else if (size_bytes < 1024ull * 1024) {
        // The unit is chosen before rounding, so 1048575 bytes give "1024.0 KB" and one byte more
        // gives "1.0 MB".
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(size_bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size_bytes) / 1048576.0);
    }
    return text;
}

std::string detected_toast_body(const std::string& name, std::uint64_t size_bytes) {
    return name + "（" + format_file_size(size_bytes) + "）";
}

// Takes no lock itself: the caller must hold mutex_. An entry exactly 120 s old is removed, so
// after pruning, a path's presence alone means that it is recent.
void NotifiedPathMap::prune(SteadyClock::time_point now) {
    std::erase_if(shown_,
                  [&](const auto& entry) { return now - entry.second >= kRecentToastWindow; });
}

bool NotifiedPathMap::was_recently_notified(const std::string& path) {
    std::lock_guard lock(mutex_);
    prune(now_());
    return shown_.contains(path);
}

void NotifiedPathMap::remember_notified_path(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    prune(now);
    shown_[path] = now;
}

NotifiedPathMap& notified_paths() {
    static auto* map = new NotifiedPathMap([] { return SteadyClock::now(); });
    return *map;
}

bool background_notify_from_body(std::string_view body) {
    // With exceptions turned off, bad JSON gives a discarded value instead of a throw.
    const fw::Json value = fw::Json::parse(body, nullptr, false);
    if (value.is_discarded())
        return true;
    const auto pointer = fw::Json::json_pointer("/settings/download_watch_background_notify");
    // Tested first because at() on a const value throws when the path is missing.
    if (!value.contains(pointer))
        return true;
    const fw::Json& setting = value.at(pointer);
    return setting.is_boolean() ? setting.get<bool>() : true;
}

bool fetch_background_notify_setting(BackgroundNotifyCache& cache, SteadyClock::time_point now,
                                     const std::function<std::optional<std::string>()>& fetch) {
    if (cache.last && now - cache.last->first < kSettingsCacheAge)
        return cache.last->second;
    const auto body = fetch();
    const bool value = body ? background_notify_from_body(*body) : true;
    // A failed read is stored too, so a burst of detections doesn't wait for a silent back end
    // each time. The age counts from before the request.
    cache.last = std::pair(now, value);
    return value;
}

fw::Json payload_json(const DownloadWatchDetectedPayload& payload) {
    fw::Json json = fw::Json::object();
    json["path"] = payload.path;
    json["name"] = payload.name;
    json["size_bytes"] = payload.size_bytes;
    json["background_notified"] = payload.background_notified;
    return json;
}

void handle_stream_event(const DownloadWatchStreamEvent& event, DetectedEnv& env,
                         NotifiedPathMap& notified) {
    if (event.type != "detected" || event.path.empty())
        return;
    const bool background = env.is_main_window_background();
    // Names and paths come from outside: a line break in one must not forge a log line.
    const std::string logged_path = fw::log::escape_untrusted(event.path);
    fw::log::info(kLogTarget, "download-watch shell detected name={} background={} path={}",
                  fw::log::escape_untrusted(event.name), background ? "true" : "false",
                  logged_path);
    // Leaves before the setting is read, so a window in front costs no request and gets no event.
    if (!background)
        return;
    DownloadWatchDetectedPayload payload{event.path, event.name, event.size_bytes, false};
    if (!env.background_notify_enabled()) {
        fw::log::info(kLogTarget, "download-watch shell skip toast: background_notify disabled");
    } else if (notified.was_recently_notified(event.path)) {
        fw::log::info(kLogTarget, "download-watch shell skip toast: recent dedup path={}",
                      logged_path);
        // True although nothing is shown now, because this path's earlier notification still
        // counts. The time isn't renewed: shown at 0 s, skipped at 100 s, shown again at 130 s.
        payload.background_notified = true;
    } else if (auto shown =
                   env.show_toast(std::string(kDetectedToastTitle),
                                  detected_toast_body(event.name, event.size_bytes), event.path);
               shown) {
        fw::log::info(kLogTarget, "download-watch shell toast shown path={}", logged_path);
        // Remembered only after success, so a failed notification is tried again at the path's
        // next detection.
        notified.remember_notified_path(event.path);
        payload.background_notified = true;
    } else {
        fw::log::warn(kLogTarget, "download-watch shell toast failed: {}", shown.error());
    }
    // Reached on every branch above; the flag stays false when the setting is off or the
    // notification failed.
    env.emit_detected(payload);
}

}  // namespace lirn::download_watch_notify
