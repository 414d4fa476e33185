#pragma once
// Names of the framework's threads (Linux keeps 15 bytes; plat::set_current_thread_name cuts).

#include <string_view>

namespace fw::thread_names {

inline constexpr std::string_view kMain = "main";
inline constexpr std::string_view kAsyncWorker = "lirn-async";  // + "-<n>"
inline constexpr std::string_view kManifestBuilder = "lirn-manifest";

}  // namespace fw::thread_names
