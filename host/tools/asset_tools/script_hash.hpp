#pragma once
// Content-security hash sources: "'sha256-<standard Base64 with padding>'" (53 characters).

#include <string>
#include <string_view>

namespace lirn::tools {

std::string csp_sha256(std::string_view bytes);

}  // namespace lirn::tools
