// The pointer and the keyboard as the whole desktop sees them (not only our windows).
#pragma once

#include "platform/types.hpp"

namespace plat {

enum class MouseButton { left, middle, right };

// Keys are named by the Windows virtual-key numbers, which the product's code already speaks
// (0x11 control, 0x10 shift, 0x12 alt, 0x1B escape, 'A'..'Z', '0'..'9', 0x70.. F1..).
using VirtualKey = int;

class Input {
  public:
    virtual ~Input() = default;
    virtual Result<Point> cursor_position() const = 0;
    virtual bool button_down(MouseButton button) const = 0;
    virtual bool key_down(VirtualKey key) const = 0;
};

}  // namespace plat
