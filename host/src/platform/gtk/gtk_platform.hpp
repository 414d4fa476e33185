// Making the real backend: GTK 3 + WebKitGTK 4.1 on X11. This header carries no GTK types, so the
// process entry can include it.
#pragma once

#include <memory>

#include "platform/platform.hpp"
#include "platform/types.hpp"

namespace plat::gtk {

struct Options {
    // Allow WebDriver automation of the web views (test builds only).
    bool automation = false;
};

// Initialises GTK on the calling thread, which becomes the main thread. Fails when no display
// can be opened.
Result<std::shared_ptr<Platform>> make_platform(const Options& options);

}  // namespace plat::gtk
