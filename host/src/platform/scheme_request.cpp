/*
 * Looks up a request header by name without regard to case; the first match wins, and nullopt
 * tells a missing header from an empty one.
 */
#include <algorithm>
#include <cctype>

#include "platform/webviews.hpp"

namespace plat {

std::optional<std::string> SchemeRequest::header(std::string_view name) const {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // tolower is undefined for negative values, hence the casts.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [key, value] : headers) {
        if (same(key, name))
            return value;
    }
    return std::nullopt;
}

}  // namespace plat
