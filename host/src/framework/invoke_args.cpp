/*
 * Turns the JSON arguments of a page command into typed C++ values, or into the refusal text the
 * page receives. The typed readers fetch their value through required() or optional(), check its
 * JSON kind, and copy it out; a failure goes back as an error string built by invalid_args(). The
 * four integer readers share one range-checking template, and type_message() relies on describe()
 * to name what was received. Nothing is stored between calls.
 */
#include "framework/invoke_args.hpp"

#include <limits>

#include "framework/fmt.hpp"

namespace fw::args {
namespace {

// Names the received value for a refusal. Scalars are shown with their content, while arrays and
// objects give only their kind, so a large argument is not copied into the message.
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fw::fmt("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer:
            return fw::fmt("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fw::fmt("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float:
            // dump() keeps the fraction of a whole float: 12.0 is shown as `12.0`, which tells the
            // page why it was not taken as an integer.
            return fw::fmt("floating point `{}`", v.dump());
        case Json::value_t::string:
            // The replace handler substitutes invalid UTF-8; with the default handler dump() would
            // throw while the refusal is being written. The dumped text already carries its own
            // quotes.
            return fw::fmt("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// Reads an integer that must fit T. `kind` is the type name used in refusals, so it has to match
// T.
template <class T>
Result<T> integer(const Json& args, std::string_view cmd, std::string_view key,
                  std::string_view kind) {
    auto v = required(args, cmd, key);
    if (!v) {
        return std::unexpected(v.error());
    }
    const Json& j = **v;
    // This test must come first, because is_number_integer() is also true for unsigned values. The
    // JSON parser stores non-negative integers as unsigned: 3000000000 read as i32 exceeds
    // 2147483647 and is refused here.
    if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(u);
        }
        return std::unexpected(
            invalid_args(cmd, key, fw::fmt("invalid value: integer `{}`, expected {}", u, kind)));
    }
    if (j.is_number_integer()) {
        auto i = j.get<std::int64_t>();
        // Unsigned types need their own branch: the maximum of uint64_t cast to int64_t would be
        // -1, and the signed comparison would then fail for non-negative values.
        if constexpr (std::is_signed_v<T>) {
            if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                i <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                return static_cast<T>(i);
            }
        } else {
            if (i >= 0 && static_cast<std::uint64_t>(i) <= std::numeric_limits<T>::max()) {
                return static_cast<T>(i);
            }
        }
        return std::unexpected(
            invalid_args(cmd, key, fw::fmt("invalid value: integer `{}`, expected {}", i, kind)));
    }
    // Floats land here even when whole, as do integers too large for 64 bits, which the parser
    // stores as floating point.
    return std::unexpected(invalid_args(cmd, key, type_message(j, kind)));
}

}  // namespace

std::string invalid_args(std::string_view cmd, std::string_view key, std::string_view message) {
    return fw::fmt("invalid args `{}` for command `{}`: {}", key, cmd, message);
}

std::string missing_key(std::string_view cmd, std::string_view key) {
    return invalid_args(cmd, key, fw::fmt("command {} missing required key {}", cmd, key));
}

std::string type_message(const Json& value, std::string_view expected) {
    return fw::fmt("invalid type: {}, expected {}", describe(value), expected);
}

// Arguments that are not an object are refused as if the key were absent. The returned pointer
// refers into `args`, so it is usable only while `args` lives unchanged.
Result<const Json*> required(const Json& args, std::string_view cmd, std::string_view key) {
    if (!args.is_object()) {
        return std::unexpected(missing_key(cmd, key));
    }
    auto it = args.find(key);
    if (it == args.end()) {
        return std::unexpected(missing_key(cmd, key));
    }
    return &*it;
}

const Json* optional(const Json& args, std::string_view key) {
    if (!args.is_object()) {
        return nullptr;
    }
    auto it = args.find(key);
    // Merging null with absence lets a page send null for an option it leaves out.
    if (it == args.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

Result<std::string> string(const Json& args, std::string_view cmd, std::string_view key) {
    auto v = required(args, cmd, key);
    if (!v) {
        return std::unexpected(v.error());
    }
    if (!(*v)->is_string()) {
        return std::unexpected(invalid_args(cmd, key, type_message(**v, "a string")));
    }
    return (*v)->get<std::string>();
}

// A value of the wrong kind is still an error; nullopt is kept for absent or null.
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view cmd,
                                                   std::string_view key) {
    const Json* v = optional(args, key);
    if (v == nullptr) {
        return std::optional<std::string>();
    }
    if (!v->is_string()) {
        return std::unexpected(invalid_args(cmd, key, type_message(*v, "a string")));
    }
    return std::optional<std::string>(v->get<std::string>());
}

Result<bool> boolean(const Json& args, std::string_view cmd, std::string_view key) {
    auto v = required(args, cmd, key);
    if (!v) {
        return std::unexpected(v.error());
    }
    if (!(*v)->is_boolean()) {
        return std::unexpected(invalid_args(cmd, key, type_message(**v, "a boolean")));
    }
    return (*v)->get<bool>();
}

Result<std::optional<bool>> optional_boolean(const Json& args, std::string_view cmd,
                                             std::string_view key) {
    const Json* v = optional(args, key);
    if (v == nullptr) {
        return std::optional<bool>();
    }
    if (!v->is_boolean()) {
        return std::unexpected(invalid_args(cmd, key, type_message(*v, "a boolean")));
    }
    return std::optional<bool>(v->get<bool>());
}

Result<std::int32_t> i32(const Json& args, std::string_view cmd, std::string_view key) {
    return integer<std::int32_t>(args, cmd, key, "i32");
}

Result<std::int64_t> i64(const Json& args, std::string_view cmd, std::string_view key) {
    return integer<std::int64_t>(args, cmd, key, "i64");
}

Result<std::uint32_t> u32(const Json& args, std::string_view cmd, std::string_view key) {
    return integer<std::uint32_t>(args, cmd, key, "u32");
}

Result<std::uint64_t> u64(const Json& args, std::string_view cmd, std::string_view key) {
    return integer<std::uint64_t>(args, cmd, key, "u64");
}

Result<double> number(const Json& args, std::string_view cmd, std::string_view key) {
    auto v = required(args, cmd, key);
    if (!v) {
        return std::unexpected(v.error());
    }
    if (!(*v)->is_number()) {
        return std::unexpected(invalid_args(cmd, key, type_message(**v, "a number")));
    }
    // Integers are accepted too and converted; above 2^53 the double may be a rounded value.
    return (*v)->get<double>();
}

}  // namespace fw::args
