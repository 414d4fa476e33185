// Shortcut texts as pages write them ("F2", "CommandOrControl+Shift+A", "Alt+Space"): modifiers
// and one key, joined by "+", case-insensitive.
#pragma once

#include <string_view>

#include "framework/result.hpp"
#include "platform/global_shortcuts.hpp"

namespace fw::shortcuts {

// The hotkey a text names, or "invalid shortcut `{text}`: {why}".
Result<plat::Hotkey> parse_shortcut(std::string_view text);

}  // namespace fw::shortcuts
