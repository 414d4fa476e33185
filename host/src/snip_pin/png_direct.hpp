#pragma once
// The PNG kind every screen capture is: 8-bit RGB or RGBA, not interlaced, no colour key and no
// gamma other than sRGB's. Such a file is inflated in one piece and unfiltered straight into
// RGBA, which is several times quicker than the general reader for a full-screen capture.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "snip_pin/image.hpp"

namespace lirn::snip_pin {

// The decoded picture, an error text ("PNG: …") for a damaged file of this kind, or none when
// the file is of another kind or the picture would cost more than `max_bytes` here, decoded and
// used as `use` says (the general reader then takes it).
std::optional<std::expected<RgbaImage, std::string>> decode_png_direct(
    std::span<const std::uint8_t> bytes, std::uint64_t max_bytes, const PictureUse& use = {});

}  // namespace lirn::snip_pin
