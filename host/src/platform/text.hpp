// Text drawn by the host into its own pixel buffers (the snip toolbar's labels). Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.hpp"

namespace plat {

// A premultiplied B, G, R, A pixel buffer, rows top-down.
struct BgraCanvas {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

class Text {
  public:
    virtual ~Text() = default;
    // Draws one line of UTF-8 text in the desktop's interface font, centred in `box` and clipped
    // to it, blended over what is there.
    virtual Status draw_centered(BgraCanvas canvas, Rect box, std::string_view text,
                                 Rgba color) = 0;
};

}  // namespace plat
