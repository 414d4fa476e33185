// Standard Base64 (RFC 4648 alphabet, "=" padding) for the bytes pages send and receive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace fw::base64 {

std::string encode(const std::uint8_t* data, std::size_t size);
inline std::string encode(const std::vector<std::uint8_t>& bytes) {
    return encode(bytes.data(), bytes.size());
}
// Refuses anything but whole, correctly padded groups of the standard alphabet.
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace fw::base64
