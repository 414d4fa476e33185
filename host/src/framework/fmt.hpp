#pragma once
// Text formatting with "{}" placeholders: fw::fmt("window {} moved to {},{}", label, x, y).
// See platform/fmt.hpp for the rules.

#include "platform/fmt.hpp"

namespace fw {
using plat::fmt;
}  // namespace fw
