#pragma once
// The `args` record of the command snip_pin_show and the "snip-pin-action" payload.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lirn::snip_pin {

struct SnipPinShowArgs {
    std::string session_id;
    std::string png_base64;
    std::int32_t screen_x = 0;
    std::int32_t screen_y = 0;
    std::uint32_t width = 0;  // required, but the pin takes its size from the image
    std::uint32_t height = 0;
};

// Reads the record from the JSON value of `args`; the error is the reader's complaint. Texts are
// moved out of `value`.
std::expected<SnipPinShowArgs, std::string> read_snip_pin_show_args(nlohmann::json& value);

inline constexpr std::string_view kPinActionEvent = "snip-pin-action";

struct SnipPinActionPayload {
    std::string_view action;  // "copied", "save", "import", "notebook" or "closed"
    std::uint64_t pin_id = 0;
    std::string_view session_id;
    std::string png_base64;  // the PNG file's bytes, standard Base64 with padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The payload as a JSON object with the members action, pinId, sessionId, pngBase64, width and
// height.
nlohmann::json snip_pin_action_json(const SnipPinActionPayload& payload);

}  // namespace lirn::snip_pin
