#pragma once
// Reading the window options and values that pages send (docs/bridge.md).

#include <optional>
#include <string_view>

#include "framework/config.hpp"
#include "framework/result.hpp"
#include "platform/types.hpp"

namespace fw::detail {

// WindowOptions of webview:create_webview_window (camelCase keys, sizes in logical pixels).
Result<WindowConfig> parse_window_options(const Json& options, std::string_view cmd);

// [r, g, b] / [r, g, b, a] with 0–255 each, or "#rrggbb" / "#rrggbbaa".
Result<Rgba> parse_color(const Json& value);
// "light", "dark"; null: none.
Result<std::optional<Theme>> parse_theme(const Json& value);
// { type: "Physical" | "Logical", x, y } (Logical is multiplied by `scale`).
Result<plat::Point> parse_position(const Json& value, double scale);
// { type: "Physical" | "Logical", width, height }.
Result<plat::Size> parse_size(const Json& value, double scale);

}  // namespace fw::detail
