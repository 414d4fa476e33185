// Naming threads. Linux keeps at most 15 bytes of a thread name; longer names are cut at a UTF-8
// character boundary.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The name as the system will hold it (at most 15 bytes).
std::string truncated_thread_name(std::string_view name);

// Names the calling thread.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system holds it ("" when it cannot be read).
std::string current_thread_name();

}  // namespace plat
