#pragma once

#include "framework/config.hpp"

namespace lirn::manifest {

// The 32 × 32 RGBA icon of every window not given one of its own: the product artwork, the
// same picture as the front end's /lirn-icon.png.
fw::Icon default_window_icon();

}  // namespace lirn::manifest
