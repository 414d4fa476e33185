#pragma once
// The host reading a capture's PNG from the back end itself, so that a whole-screen picture of
// tens of megabytes never passes through the page and the bridge.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/result.hpp"

namespace lirn::snip_overlay {

// The most a capture's PNG may be: an 8K screen's 32-bit pixels stored without compression, with
// the filter byte of every row and the PNG and deflate framing.
inline constexpr std::size_t kMaxSnipImageBytes = std::size_t{7680} * 4320 * 4 + (1u << 20);
inline constexpr std::chrono::seconds kSnipImageTimeLimit{30};
inline constexpr std::chrono::seconds kSnipImageConnectLimit{5};

inline constexpr std::string_view kSnipOverlayLogTarget = "app_lib::snip_overlay";

// The answer when the capture's image cannot be read.
inline constexpr std::string_view kSnipImageUnreadable = "无法读取截图数据";

// GETs the session's PNG from the back end the host runs (blocking; call it off the main
// thread), only when that back end is ours (api_process::check_backend). An id that fails the
// check, a back end that is not ours, a failed connection, a time-out, a status outside 2xx or a
// body over kMaxSnipImageBytes fail with kSnipImageUnreadable; the cause goes to the log.
fw::Result<std::string> fetch_snip_image(const fw::App& app, std::string_view session_id);

}  // namespace lirn::snip_overlay
