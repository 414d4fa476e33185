// A probe line from the page into the host log, so what the page saw (focus changes, stalled
// timers, long tasks) lands in the same file and order as the host's own lines.
#pragma once

#include <string>
#include <string_view>

namespace lirn::debug_capture {

inline constexpr std::string_view kLogTarget = "app_lib::debug_capture";

// The line's text: "[focus-probe] {phase} | {detail}", or without " | …" when the detail is
// empty. The page's text is escaped, so it cannot break the line or forge another one.
std::string focus_probe_line(std::string_view phase, std::string_view detail);

void debug_focus_probe(std::string_view phase, std::string_view detail);

}  // namespace lirn::debug_capture
