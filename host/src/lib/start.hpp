// What the start routine installs into the application builder: the plugins in their order, the
// set-up hook, then the invoke handler.
#pragma once

#include "framework/builder.hpp"

namespace lirn::lib {

void configure_builder(fw::Builder& builder);

}  // namespace lirn::lib
