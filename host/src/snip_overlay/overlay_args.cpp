/*
 * Converts between the overlay's JSON and its structs, and turns the image text into bytes.
 * Required fields go through the shared record reader, while the two optional keys are picked out
 * by hand beforehand. Decoding the image is a separate call, so reading the record does not
 * validate the Base64.
 */
#include "snip_overlay/overlay_args.hpp"

#include <array>

#include "platform/fmt.hpp"
#include "snip_pin/json_record.hpp"
#include "text/base64.hpp"
#include "text/trim.hpp"

namespace lirn::snip_overlay {

using snip_pin::FieldSpec;
using snip_pin::FieldType;

std::expected<SnipOverlayStartArgs, std::string> read_snip_overlay_start_args(
    nlohmann::json& value) {
    static constexpr std::array<FieldSpec, 4> kFields{{
        {"sessionId", FieldType::Text},
        {"imageBase64", FieldType::Text},
        {"width", FieldType::U32},
        {"height", FieldType::U32},
    }};
    // Copied before read_json_record runs, since that call moves texts out of value. A missing key
    // or one that is not a string leaves the text empty rather than failing, and a value that is
    // no object is left for the record reader to judge.
    std::string image_ref;
    std::string image_session_id;
    if (value.is_object()) {
        if (auto ref = value.find("imageRef"); ref != value.end() && ref->is_string())
            image_ref = ref->get<std::string>();
        if (auto id = value.find("imageSessionId"); id != value.end() && id->is_string())
            image_session_id = id->get<std::string>();
    }
    auto fields = snip_pin::read_json_record(value, "SnipOverlayStartArgs", kFields);
    if (!fields)
        return std::unexpected(std::move(fields.error()));
    // The indices follow the order of kFields, and each std::get must match the type listed there;
    // change both together.
    auto& f = *fields;
    return SnipOverlayStartArgs{
        .session_id = std::move(std::get<std::string>(f[0])),
        .image_base64 = std::move(std::get<std::string>(f[1])),
        .width = std::get<std::uint32_t>(f[2]),
        .height = std::get<std::uint32_t>(f[3]),
        .image_ref = std::move(image_ref),
        .image_session_id = std::move(image_session_id),
    };
}

nlohmann::json snip_overlay_result_json(const SnipOverlayResult& result) {
    return nlohmann::json{{"kind", result.kind},
                          {"sessionId", result.session_id},
                          {"x", result.x},
                          {"y", result.y},
                          {"width", result.width},
                          {"height", result.height},
                          {"screenX", result.screen_x},
                          {"screenY", result.screen_y}};
}

std::expected<std::vector<std::uint8_t>, std::string> strip_data_url_prefix(std::string_view text) {
    // Trimming comes first because starts_with matches only at the very first byte.
    std::string_view rest = lirn::text::trim_whitespace(text);
    constexpr std::string_view kJpeg = "data:image/jpeg;base64,";
    constexpr std::string_view kPng = "data:image/png;base64,";
    constexpr std::string_view kJpg = "data:image/jpg;base64,";
    // At most one branch runs, so a second prefix stays in the text. "data:image/png;base64,iVBO"
    // leaves "iVBO"; text without a listed prefix goes to the decoder whole.
    if (rest.size() > 22 && rest.starts_with(kJpeg)) {
        rest.remove_prefix(kJpeg.size());
    } else if (rest.starts_with(kPng)) {
        rest.remove_prefix(kPng.size());
    } else if (rest.starts_with(kJpg)) {
        rest.remove_prefix(kJpg.size());
    }
    auto bytes = lirn::text::decode_base64_strict(rest);
    if (!bytes)
        return std::unexpected(plat::fmt("截图 base64 无效: {}", bytes.error()));
    return bytes;
}

}  // namespace lirn::snip_overlay
