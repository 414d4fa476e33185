#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/"), padded, on one line. The decoder is strict:
// exact "=" padding, zero bits after the data in the last character, nothing outside the alphabet.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lirn::text {

std::string encode_base64(std::span<const std::uint8_t> bytes);

// The error is a short description of the first fault ("invalid symbol 32 at offset 4", ...).
std::expected<std::vector<std::uint8_t>, std::string> decode_base64_strict(std::string_view text);

}  // namespace lirn::text
