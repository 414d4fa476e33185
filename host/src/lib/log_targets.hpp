#pragma once

#include <string_view>

namespace lirn::lib {

// The log target of the host's start-up and command surface.
inline constexpr std::string_view kAppTarget = "app_lib";

}  // namespace lirn::lib
