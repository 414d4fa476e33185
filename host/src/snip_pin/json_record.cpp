/*
 * Reads a JSON value into a list of typed fields described by FieldSpec entries. read_json_record
 * accepts an array, matched by position, or an object, matched by key, and passes each member to
 * read_field, which checks its type and range. The result follows the order of the specs in both
 * cases. The first fault ends the reading with a message that quotes the offending value through
 * describe_json_value. Strings are moved out of the input, so the caller must not rely on its
 * contents afterwards, even after an error.
 */
#include "snip_pin/json_record.hpp"

#include <limits>
#include <optional>

#include "platform/fmt.hpp"

// g++ 12 with the sanitizers reports moves of these variants as possibly uninitialised (a known
// false positive of its optimiser).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace lirn::snip_pin {
namespace {

// A Base64 screenshot can be megabytes long; a complaint quotes only its beginning.
constexpr std::size_t kQuotedTextLimit = 40;

// The wording completes "expected …" in the messages of read_field.
std::string_view expected_text(FieldType type) {
    switch (type) {
        case FieldType::Text:
            return "a string";
        case FieldType::U32:
            return "an unsigned 32-bit integer";
        case FieldType::I32:
            return "a signed 32-bit integer";
    }
    return "";
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return plat::fmt("invalid type: {}, expected {}", describe_json_value(value), expected);
}

// A field's complaint names the field, so that the caller can tell which member was wrong.
std::string about_field(std::string complaint, std::string_view key) {
    return plat::fmt("{} (field `{}`)", complaint, key);
}

std::expected<FieldValue, std::string> read_field(nlohmann::json& value, FieldType type) {
    const auto expected = expected_text(type);
    if (type == FieldType::Text) {
        if (!value.is_string())
            return std::unexpected(invalid_type(value, expected));
        // Takes the text without copying it, which matters for strings of megabytes; the JSON
        // value is left with a moved-from string.
        return FieldValue{std::move(value.get_ref<std::string&>())};
    }
    // True for both signed and unsigned storage, but not for floating point: 3.0 is refused
    // although its value is whole.
    if (!value.is_number_integer())
        return std::unexpected(invalid_type(value, expected));
    // nlohmann's parser stores non-negative integers as unsigned and negative ones as signed. Only
    // the variable that matches the storage holds the number; the other is 0.
    const bool is_unsigned = value.is_number_unsigned();
    const auto as_unsigned = is_unsigned ? value.get<std::uint64_t>() : 0;
    const auto as_signed = is_unsigned ? 0 : value.get<std::int64_t>();
    auto out_of_range = [&] {
        return std::unexpected(
            plat::fmt("invalid value: {}, expected {}", describe_json_value(value), expected));
    };
    if (type == FieldType::U32) {
        if (!is_unsigned && as_signed < 0)
            return out_of_range();
        const std::uint64_t v = is_unsigned ? as_unsigned : static_cast<std::uint64_t>(as_signed);
        // Checked before narrowing: 4294967295 passes, while 4294967296 is refused instead of
        // wrapping to 0.
        if (v > std::numeric_limits<std::uint32_t>::max())
            return out_of_range();
        return FieldValue{static_cast<std::uint32_t>(v)};
    }
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // This case must return before the signed check below, where as_signed is 0 for unsigned
    // storage and would let any large number pass as 0. 2147483647 is accepted, 2147483648 is not.
    if (is_unsigned) {
        if (as_unsigned > static_cast<std::uint64_t>(kMax))
            return out_of_range();
        return FieldValue{static_cast<std::int32_t>(as_unsigned)};
    }
    if (as_signed < kMin || as_signed > kMax)
        return out_of_range();
    return FieldValue{static_cast<std::int32_t>(as_signed)};
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (text.size() <= kQuotedTextLimit)
                return plat::fmt("string \"{}\"", text);
            // Cut at a code point boundary.
            std::size_t cut = kQuotedTextLimit;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character
            // occupies bytes 39 to 41, the cut moves from 40 to 39 and the character is left out
            // whole. Index 40 exists because the text is longer than the limit.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            return plat::fmt("string \"{}…\" ({} bytes)", text.substr(0, cut), text.size());
        }
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return plat::fmt("integer `{}`", value.dump());
        case nlohmann::json::value_t::number_float:
            return plat::fmt("floating point `{}`", value.dump());
        case nlohmann::json::value_t::boolean:
            return plat::fmt("boolean `{}`", value.dump());
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "map";
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::binary:
            return "byte array";
        case nlohmann::json::value_t::discarded:
            break;
    }
    return "unknown value";
}

std::expected<std::vector<FieldValue>, std::string> read_json_record(
    nlohmann::json& value, std::string_view record_name, std::span<const FieldSpec> fields) {
    std::vector<FieldValue> out;
    out.reserve(fields.size());
    if (value.is_array()) {
        auto& items = value.get_ref<nlohmann::json::array_t&>();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Tested only when the next item is needed, so a wrong type in an earlier item is
            // reported before the short length.
            if (i >= items.size()) {
                return std::unexpected(
                    plat::fmt("invalid length {}, expected struct {} with {} "
                              "elements",
                              items.size(), record_name, fields.size()));
            }
            auto field = read_field(items[i], fields[i].type);
            if (!field)
                return std::unexpected(about_field(std::move(field.error()), fields[i].key));
            out.push_back(std::move(*field));
        }
        // Surplus items are an error in an array, whereas unknown keys in an object are ignored.
        if (items.size() > fields.size()) {
            return std::unexpected(
                plat::fmt("invalid length {}, expected fewer elements in array", items.size()));
        }
        return out;
    }
    if (value.is_object()) {
        // nlohmann keeps members in a map ordered by key bytes, which is the visiting order.
        std::vector<std::optional<FieldValue>> found(fields.size());
        for (auto& [key, member] : value.items()) {
            // Keys in `fields` must differ: the search stops at the first match, so a second spec
            // with the same key would be reported as missing.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (key != fields[i].key)
                    continue;
                auto field = read_field(member, fields[i].type);
                if (!field)
                    return std::unexpected(about_field(std::move(field.error()), fields[i].key));
                // Only a member that was read fills its slot. A member that is present but null
                // fails in read_field with an invalid type, not as missing.
                found[i] = std::move(*field);
                break;
            }
        }
        // Runs after all members are visited, so a wrong type is reported before a missing field.
        // Moving in the order of the specs lets the caller use fixed indices.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!found[i])
                return std::unexpected(plat::fmt("missing field `{}`", fields[i].key));
            out.push_back(std::move(*found[i]));
        }
        return out;
    }
    // Anything else ends here; null gives "invalid type: null, expected struct …".
    return std::unexpected(invalid_type(value, plat::fmt("struct {}", record_name)));
}

}  // namespace lirn::snip_pin
