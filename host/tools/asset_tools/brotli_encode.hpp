#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace lirn::tools {

// Best compression (quality 11); `text` selects the encoder's text mode.
std::expected<std::vector<std::uint8_t>, std::string> brotli_encode(
    std::span<const std::uint8_t> bytes, bool text);

}  // namespace lirn::tools
