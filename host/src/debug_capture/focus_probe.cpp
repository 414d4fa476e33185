/*
 * Both texts are escaped before they join the fixed prefix and separator, and debug_focus_probe
 * tests the Info level first, so a probe costs no string work while that level is off.
 */
#include "debug_capture/focus_probe.hpp"

#include "framework/log.hpp"

namespace lirn::debug_capture {

std::string focus_probe_line(std::string_view phase, std::string_view detail) {
    std::string line = "[focus-probe] " + fw::log::escape_untrusted(phase);
    if (!detail.empty()) {
        line += " | " + fw::log::escape_untrusted(detail);
    }
    return line;
}

void debug_focus_probe(std::string_view phase, std::string_view detail) {
    if (fw::log::enabled(fw::log::Level::Info)) {
        fw::log::write(fw::log::Level::Info, kLogTarget, focus_probe_line(phase, detail));
    }
}

}  // namespace lirn::debug_capture
