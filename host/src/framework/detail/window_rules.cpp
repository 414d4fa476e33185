/*
 * Stateless checks and small text builders that the runtime relies on. is_app_url is the central
 * test of origin: is_app_blob_url applies it to what follows the blob prefix, and
 * resolve_window_url uses it to let full URLs through before treating the rest as paths.
 */
#include "framework/detail/window_rules.hpp"

#include <cstdlib>
#include <vector>

#include "framework/fmt.hpp"
#include "platform/random_bytes.hpp"
#include "text/url_mask.hpp"

namespace fw::detail {

// query_window returns this text both when no window has the label and when the label now belongs
// to another id.
std::string window_not_found(std::string_view label) {
    return fw::fmt("window not found: {}", label);
}

// Writes two digits per byte, high half first, so the default 16 bytes give 32 characters.
std::string random_token(std::size_t bytes) {
    std::vector<std::uint8_t> buf(bytes);
    // The buffer starts zeroed, so carrying on after a failure could yield a predictable token.
    if (!plat::fill_random(buf)) {
        std::abort();  // the kernel's random source is not optional
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : buf) {
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
    return out;
}

// Bytes are compared with ASCII ranges, so accented letters, spaces and dots fail whatever the
// locale.
bool is_valid_label(std::string_view label) {
    if (label.empty()) {
        return false;
    }
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool is_valid_event_name(std::string_view name) {
    return is_valid_label(name);
}

bool is_app_url(std::string_view url) {
    constexpr std::string_view origin = "lirn://localhost";
    if (!url.starts_with(origin)) {
        return false;
    }
    url.remove_prefix(origin.size());
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

bool is_app_blob_url(std::string_view url) {
    constexpr std::string_view blob = "blob:";
    return url.starts_with(blob) && is_app_url(url.substr(blob.size()));
}

Result<std::string> resolve_window_url(const WindowUrl& url) {
    if (url.kind == WindowUrl::Kind::External) {
        if (is_app_url(url.value)) {
            return url.value;
        }
        // User information in the URL is masked so that credentials do not end up in the error
        // text.
        return std::unexpected(fw::fmt("windows may only show the application's own pages, not {}",
                                       lirn::text::mask_url_userinfo(url.value)));
    }
    std::string_view v = url.value;
    if (is_app_url(v)) {
        return std::string(v);
    }
    // A scheme ("https:", "file:", "javascript:") names another origin.
    auto colon = v.find(':');
    auto slash = v.find_first_of("/?#");
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        return std::unexpected(fw::fmt("windows may only show the application's own pages, not {}",
                                       lirn::text::mask_url_userinfo(v)));
    }
    // Two leading slashes name another host without giving a scheme, so the colon test misses
    // them.
    if (v.starts_with("//")) {
        return std::unexpected(fw::fmt("windows may only show the application's own pages, not {}",
                                       lirn::text::mask_url_userinfo(v)));
    }
    while (v.starts_with('/')) {
        v.remove_prefix(1);
    }
    return "lirn://localhost/" + std::string(v);
}

}  // namespace fw::detail
