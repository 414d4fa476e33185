/*
 * Converts between JSON and the structs of the pin commands. Arguments go through
 * read_json_record, which checks them against a field table and returns a list that is unpacked by
 * position; the action payload is laid out member by member as an object.
 */
#include "snip_pin/pin_args.hpp"

#include <array>

#include "snip_pin/json_record.hpp"

namespace lirn::snip_pin {

std::expected<SnipPinShowArgs, std::string> read_snip_pin_show_args(nlohmann::json& value) {
    // The order fixes both the array form of the record and the indexes f[0] to f[5] below. A
    // changed type must also change its std::get, which throws on the wrong alternative.
    static constexpr std::array<FieldSpec, 6> kFields{{
        {"sessionId", FieldType::Text},
        {"pngBase64", FieldType::Text},
        {"screenX", FieldType::I32},
        {"screenY", FieldType::I32},
        {"width", FieldType::U32},
        {"height", FieldType::U32},
    }};
    auto fields = read_json_record(value, "SnipPinShowArgs", kFields);
    if (!fields)
        return std::unexpected(std::move(fields.error()));
    auto& f = *fields;
    return SnipPinShowArgs{
        .session_id = std::move(std::get<std::string>(f[0])),
        .png_base64 = std::move(std::get<std::string>(f[1])),
        .screen_x = std::get<std::int32_t>(f[2]),
        .screen_y = std::get<std::int32_t>(f[3]),
        .width = std::get<std::uint32_t>(f[4]),
        .height = std::get<std::uint32_t>(f[5]),
    };
}

nlohmann::json snip_pin_action_json(const SnipPinActionPayload& payload) {
    return nlohmann::json{{"action", payload.action},        {"pinId", payload.pin_id},
                          {"sessionId", payload.session_id}, {"pngBase64", payload.png_base64},
                          {"width", payload.width},          {"height", payload.height}};
}

}  // namespace lirn::snip_pin
