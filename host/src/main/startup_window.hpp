#pragma once
// The set-up hook used until the host's own set-up takes over: creates the window `main` from its
// configured entry, hidden and frameless, and shows it after its first finished page load.

#include "framework/app.hpp"

namespace lirn::entry {

fw::Status create_startup_main_window(fw::App& app);

}  // namespace lirn::entry
