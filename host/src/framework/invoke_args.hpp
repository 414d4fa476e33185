#pragma once
// Reading a command's arguments by key, with the refusal texts pages receive:
//   missing key:  "invalid args `{key}` for command `{cmd}`: command {cmd} missing required key {key}"
//   wrong type:   "invalid args `{key}` for command `{cmd}`: {reader's message}"
// Integers are read strictly: a number written with a fraction or an exponent (12.5, 12.0, 1e3)
// is refused like an out-of-range one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace fw::args {

std::string invalid_args(std::string_view cmd, std::string_view key, std::string_view message);
std::string missing_key(std::string_view cmd, std::string_view key);

// The value under `key`; absent keys are refused. `null` counts as present.
Result<const Json*> required(const Json& args, std::string_view cmd, std::string_view key);
// The value under `key`, or nullptr when absent or null.
const Json* optional(const Json& args, std::string_view key);

Result<std::string> string(const Json& args, std::string_view cmd, std::string_view key);
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view cmd,
                                                   std::string_view key);
Result<bool> boolean(const Json& args, std::string_view cmd, std::string_view key);
// Absent or null: nullopt.
Result<std::optional<bool>> optional_boolean(const Json& args, std::string_view cmd,
                                             std::string_view key);
Result<std::int32_t> i32(const Json& args, std::string_view cmd, std::string_view key);
Result<std::int64_t> i64(const Json& args, std::string_view cmd, std::string_view key);
Result<std::uint32_t> u32(const Json& args, std::string_view cmd, std::string_view key);
Result<std::uint64_t> u64(const Json& args, std::string_view cmd, std::string_view key);
Result<double> number(const Json& args, std::string_view cmd, std::string_view key);

// The reader's message for a value that is not of the expected kind, for example
// "invalid type: floating point `12.5`, expected i32" (`expected` names the kind).
std::string type_message(const Json& value, std::string_view expected);

}  // namespace fw::args
