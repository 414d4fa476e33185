#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lirn::api_process {

// The companion back end's fixed loopback endpoint.
inline constexpr std::string_view kApiHost = "127.0.0.1";
inline constexpr std::uint16_t kApiPort = 8765;

// The origin the host itself calls the back end at ("http://127.0.0.1:8765").
inline std::string api_origin() {
    return "http://" + std::string(kApiHost) + ":" + std::to_string(kApiPort);
}

inline constexpr std::string_view kHealthPath = "/api/health";
inline constexpr std::string_view kVersionPath = "/api/version";
inline constexpr std::string_view kLibrarySettingsPath = "/api/library/settings";
inline constexpr std::string_view kScanBlacklistsPath = "/api/library/scan-blacklists";

// The back-end version this host was built against.
inline constexpr std::string_view kBuiltinApiVersion = "V0.1.1.350";

inline constexpr std::string_view kLogTarget = "app_lib::api_process";

// The companion program, looked for beside the running executable.
inline constexpr std::string_view kCompanionProgram = "lirn-api";

inline constexpr int kStaleClearAttempts = 3;
inline constexpr std::chrono::milliseconds kStaleClearPause{800};
inline constexpr std::chrono::seconds kReadinessDeadline{30};
inline constexpr std::chrono::milliseconds kFirstReadinessPause{20};
inline constexpr std::chrono::milliseconds kReadinessPauseStep{10};
inline constexpr std::chrono::milliseconds kLongestReadinessPause{100};

// Socket limits of the probe and the port test.
inline constexpr std::chrono::milliseconds kConnectTimeout{80};
inline constexpr std::chrono::seconds kReceiveTimeout{2};
// The whole of one probe, however its answer trickles in: a listener that sends a byte now and then
// never resets it.
inline constexpr std::chrono::seconds kProbeDeadline{3};
// A back end answers these paths with a few hundred bytes; anything far larger is not ours.
inline constexpr std::size_t kMaxProbeResponseBytes = 1 << 20;

}  // namespace lirn::api_process
