// The desktop clipboard: writing a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.hpp"

namespace plat {

// 8-bit RGBA, rows top-down and contiguous (width × 4 bytes each).
struct ClipboardImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Main thread only. Replaces the clipboard's content with the picture.
    virtual Status write_image(const ClipboardImage& image) = 0;
    // Main thread only. Decodes an encoded picture (PNG, JPEG) and writes it.
    virtual Status write_encoded_image(const std::vector<std::uint8_t>& bytes) = 0;
};

}  // namespace plat
