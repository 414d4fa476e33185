/*
 * Copies a pixel array fixed at compile time, checked to be 4096 bytes, into a new icon on each
 * call.
 */
#include "manifest/default_icon.hpp"

#include <cstdint>

namespace lirn::manifest {
namespace {

constexpr std::uint8_t kPixels[] = {
#include "default_icon_rgba.inc"
};
static_assert(sizeof(kPixels) == 32 * 32 * 4);

}  // namespace

fw::Icon default_window_icon() {
    return {32, 32, std::vector<std::uint8_t>(std::begin(kPixels), std::end(kPixels))};
}

}  // namespace lirn::manifest
