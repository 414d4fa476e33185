#include "text/url_mask.hpp"

namespace lirn::text {

std::string mask_url_userinfo(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    const std::size_t authority_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    std::size_t authority_end = url.find_first_of("/?#", authority_start);
    if (authority_end == std::string_view::npos) {
        authority_end = url.size();
    }
    const std::string_view authority = url.substr(authority_start, authority_end - authority_start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    std::string masked(url.substr(0, authority_start));
    masked.append("***");
    masked.append(url.substr(authority_start + at));
    return masked;
}

}  // namespace lirn::text
