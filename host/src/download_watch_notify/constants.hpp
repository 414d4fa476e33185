#pragma once
// Names and limits of the download watch shared by its parts.

#include <chrono>
#include <cstddef>
#include <string_view>

namespace lirn::download_watch_notify {

inline constexpr std::string_view kLogTarget = "app_lib::download_watch_notify";
inline constexpr std::string_view kBridgeThreadName = "lirn-download-watch-bridge";

inline constexpr std::string_view kHealthPath = "/api/health";
inline constexpr std::string_view kStreamPath = "/api/library/download-watch/stream";
inline constexpr std::string_view kLibrarySettingsPath = "/api/library/settings";

inline constexpr std::string_view kDetectedEvent = "download-watch-shell-detected";
inline constexpr std::string_view kActivateEvent = "download-watch-notification-activate";
inline constexpr std::string_view kDetectedToastTitle = "检测到新下载文件，点击整理";

inline constexpr std::chrono::seconds kHealthRetry{1};
inline constexpr std::chrono::seconds kHealthRequestLimit{2};
inline constexpr std::chrono::seconds kReconnectPause{2};
inline constexpr std::chrono::seconds kSettingsRequestLimit{2};
inline constexpr std::chrono::seconds kSettingsCacheAge{5};
inline constexpr std::chrono::seconds kRecentToastWindow{120};

// A line or a frame of the stream above these sizes is dropped: a back end that never ends a line
// must not grow the host's memory without bound.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;
inline constexpr std::size_t kMaxFrameBytes = 1 << 20;

}  // namespace lirn::download_watch_notify
