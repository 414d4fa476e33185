#pragma once

#include <string>
#include <string_view>

namespace lirn::text {

// A URL as it may be logged: a user-info part ("user:password@") is replaced by "***@".
std::string mask_url_userinfo(std::string_view url);

}  // namespace lirn::text
