#pragma once
// A strict reader for the small argument records of the snip commands. A record is a JSON object
// (members visited in key order, unknown keys passed over, first missing key reported) or an array
// of its fields in declared order. Integers must be JSON integers within the field's range; a
// number with a fraction or an exponent is refused. Complaints name what was found and what was
// expected, and a complaint about a field's value names the field: "invalid type: integer `5`,
// expected a string (field `sessionId`)".
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lirn::snip_pin {

enum class FieldType { Text, U32, I32 };

struct FieldSpec {
    std::string_view key;
    FieldType type;
};

using FieldValue = std::variant<std::string, std::uint32_t, std::int32_t>;

// Reads `value` as the record `record_name` with the given fields. Texts are moved out of `value`,
// so a large Base64 text is not copied. The result holds one value per field, in declared order.
std::expected<std::vector<FieldValue>, std::string> read_json_record(
    nlohmann::json& value, std::string_view record_name, std::span<const FieldSpec> fields);

// How a JSON value is named in a complaint: string "…", integer `5`, floating point `1.5`, …
std::string describe_json_value(const nlohmann::json& value);

}  // namespace lirn::snip_pin
