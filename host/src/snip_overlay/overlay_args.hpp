#pragma once
// The `args` record of the command snip_overlay_start and the "snip-overlay-native-result" payload.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lirn::snip_overlay {

struct SnipOverlayStartArgs {
    std::string session_id;
    std::string image_base64;
    std::uint32_t width = 0;  // required, but the overlay takes its size from the image
    std::uint32_t height = 0;
    // Optional key "imageRef": with an empty imageBase64, the reference of the image's bytes as
    // the page staged them beside the bridge (fw::App::take_staged_bytes).
    std::string image_ref;
    // Optional key "imageSessionId": with an empty imageBase64 and no imageRef, the back-end
    // session whose image the host reads itself.
    std::string image_session_id;
};

// Reads the record from the JSON value of `args`; the error is the reader's complaint. Texts are
// moved out of `value`.
std::expected<SnipOverlayStartArgs, std::string> read_snip_overlay_start_args(
    nlohmann::json& value);

struct SnipOverlayResult {
    std::string_view kind = "cancelled";  // or "confirmed"
    std::string session_id;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t screen_x = 0;
    std::int32_t screen_y = 0;
};

inline constexpr std::string_view kResultEvent = "snip-overlay-native-result";

// The payload as a JSON object with the members kind, sessionId, x, y, width, height, screenX and
// screenY.
nlohmann::json snip_overlay_result_json(const SnipOverlayResult& result);

// The answer when the staged bytes an "imageRef" names are not there (never staged, already
// taken, expired, or staged by another window).
inline constexpr std::string_view kStagedImageMissing = "截图数据已失效，请重新截图";

// The overlay's image text: trimmed, one data-URL prefix removed ("data:image/jpeg;base64,",
// "data:image/png;base64," or "data:image/jpg;base64,", case-sensitive), then strict Base64.
// Error: "截图 base64 无效: {}".
std::expected<std::vector<std::uint8_t>, std::string> strip_data_url_prefix(std::string_view text);

}  // namespace lirn::snip_overlay
