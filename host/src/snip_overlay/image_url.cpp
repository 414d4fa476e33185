/*
 * Builds the image URL of one session, checking the id before any of it enters the path. Accepted
 * characters all pass percent_encoded unchanged.
 */
#include "snip_overlay/image_url.hpp"

#include <algorithm>

namespace lirn::snip_overlay {
namespace {

bool is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

bool is_unreserved(char c) {
    return is_id_char(c) || c == '~';
}

std::string percent_encoded(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (const char c : segment) {
        if (is_unreserved(c)) {
            out += c;
            continue;
        }
        // Where char is signed, a byte such as 0xE9 would be negative and index outside kHex;
        // unsigned, it gives "%E9".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

}  // namespace

std::optional<std::string> snip_image_url(std::string_view origin, std::string_view session_id) {
    // Both dot names pass is_id_char, yet URL normalisation would turn "sessions/../image" into
    // "image" one level up.
    if (session_id.empty() || session_id.size() > kMaxSnipSessionIdLength ||
        !std::ranges::all_of(session_id, is_id_char) || session_id == "." || session_id == "..")
        return std::nullopt;
    std::string url(origin);
    url += "/api/snip/sessions/";
    url += percent_encoded(session_id);
    url += "/image";
    return url;
}

}  // namespace lirn::snip_overlay
