#pragma once
// The page protocol: how every request of a web view on the framework's own scheme is answered
// from the embedded asset table. A pure function of the table, the policy and a nonce source.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/acl.hpp"
#include "framework/asset_table.hpp"
#include "framework/csp.hpp"
#include "framework/result.hpp"

namespace fw {

// The origin of every embedded page ("lirn://localhost/index.html").
inline constexpr std::string_view kPageScheme = "lirn";
inline constexpr std::string_view kPageOrigin = "lirn://localhost";

// Placeholders a page may carry; each occurrence becomes a fresh nonce per response.
inline constexpr std::string_view kScriptNoncePlaceholder = "__LIRN_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__LIRN_STYLE_NONCE__";

inline constexpr std::string_view kCspHeader = "Content-Security-Policy";

struct PageResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// A fresh 64-bit number for each nonce, or the reason there is none.
using NonceSource = std::function<Result<std::uint64_t>()>;

// The operating system's cryptographic random source (getrandom(2)).
Result<std::uint64_t> os_random_nonce();

// Local for a page URL on the application's own origin, Remote for anything else.
OriginKind origin_kind(std::string_view page_url);

// The table key of a request URL: the query and fragment cut, the scheme and host removed, one
// trailing "/" removed, percent-decoded, one leading "/" removed; empty becomes "index.html";
// then "/" + path. Segments stay literal ("//", "." and ".." are not resolved).
std::string request_key(std::string_view url);

// "text/html", "text/javascript", … from the key's extension, else from the leading bytes.
std::string_view content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

// Answers one request: the key, then key + ".html", key + "/index.html", then "/index.html";
// status 500 text/plain when none can be served. Pages (".html") get their nonces substituted
// and, when a policy is given, the "Content-Security-Policy" header completed with 'self', the
// nonces and the table's script hashes for the page.
PageResponse serve_page(const AssetTable& table, const std::optional<Csp>& policy,
                        std::string_view url, const NonceSource& nonces);

}  // namespace fw
