#pragma once

#include <string>
#include <string_view>

namespace lirn::api_process {

// Decodes bytes as UTF-8, replacing each maximal invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace lirn::api_process
