// The operating system's cryptographic random source (getrandom(2) here; BCryptGenRandom on
// Windows). The same in every backend: tests get real random bytes too.
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.hpp"

namespace plat {

// Fills `out` completely, or fails with "getrandom failed: <reason>".
Status fill_random(std::span<std::uint8_t> out);

}  // namespace plat
