/*
 * Turns a request URL into a response built from an embedded asset. serve_page drives the steps in
 * order: request_key yields the key, the table is tried with that key and some variants,
 * content_type_for labels the bytes found, and for ".html" assets substitute_nonces writes fresh
 * numbers into the body. The same numbers then go into the policy header, so body and header have
 * to be produced together. Nothing is remembered between requests, and a failure is returned as a
 * plain-text response instead of being thrown.
 */
#include "framework/page_protocol.hpp"

#include <array>
#include <cstring>

#include "platform/random_bytes.hpp"

namespace fw {
namespace {

// Gives -1 for a character that is no hex digit, so callers test for >= 0 before they combine two
// values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter 'A'. Decoded output is not scanned again, so
            // "%2541" becomes "%41".
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lowers the text but not the suffix, so the suffix must be passed in lower case: "/LOGO.PNG"
// matches ".png", but nothing matches ".PNG".
bool ends_with_ci(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const auto tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Replaces every occurrence of `placeholder` with a fresh nonce; false when the source fails.
bool substitute_nonces(std::vector<std::uint8_t>& body, std::string_view placeholder,
                       const NonceSource& source, std::vector<std::uint64_t>& nonces,
                       std::string& error) {
    // The result grows in a second buffer because `text` is a view of `body`, which must not
    // change during the search. With placeholder P and nonces 7 and 12, "aPbPc" becomes "a7b12c".
    // The placeholder must not be empty, or `copied` would stop advancing.
    std::vector<std::uint8_t> out;
    std::size_t copied = 0;
    const auto* data = reinterpret_cast<const char*>(body.data());
    const std::string_view text(data, body.size());
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, copied)) {
        // Calling an empty std::function throws, so that case is turned into an ordinary error
        // here.
        auto nonce = source ? source() : std::unexpected<std::string>("no nonce source");
        if (!nonce) {
            error = nonce.error();
            return false;
        }
        nonces.push_back(*nonce);
        const std::string digits = std::to_string(*nonce);
        out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(copied),
                   body.begin() + static_cast<std::ptrdiff_t>(at));
        out.insert(out.end(), digits.begin(), digits.end());
        copied = at + placeholder.size();
    }
    if (!nonces.empty()) {
        out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(copied), body.end());
        body = std::move(out);
    }
    return true;
}

PageResponse failure(std::string text) {
    PageResponse response;
    response.status = 500;
    response.content_type = "text/plain";
    response.body.assign(text.begin(), text.end());
    return response;
}

}  // namespace

Result<std::uint64_t> os_random_nonce() {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
    if (auto filled = plat::fill_random(bytes); !filled) {
        return std::unexpected(filled.error());
    }
    std::uint64_t value = 0;
    // The bytes are random, so their order in memory does not matter, and zero is a valid result.
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

OriginKind origin_kind(std::string_view page_url) {
    if (!page_url.starts_with(kPageOrigin)) {
        return OriginKind::Remote;
    }
    const auto rest = page_url.substr(kPageOrigin.size());
    return rest.empty() || rest.front() == '/' ? OriginKind::Local : OriginKind::Remote;
}

std::string request_key(std::string_view url) {
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    if (const auto scheme_end = path.find("://"); scheme_end != std::string_view::npos) {
        const auto authority = path.substr(scheme_end + 3);
        const auto slash = authority.find('/');
        path = slash == std::string_view::npos ? std::string_view{} : authority.substr(slash);
    }
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = percent_decode(path);
    if (decoded.starts_with('/')) {
        decoded.erase(0, 1);
    }
    if (decoded.empty()) {
        decoded = "index.html";
    }
    return "/" + decoded;
}

std::string_view content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
    static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
        {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"},          {".svg", "image/svg+xml"},
        {".png", "image/png"},       {".json", "application/json"}, {".map", "application/json"},
        {".ico", "image/x-icon"},    {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},       {".webp", "image/webp"},       {".woff", "font/woff"},
        {".woff2", "font/woff2"},    {".ttf", "font/ttf"},          {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    };
    for (const auto& [extension, type] : kByExtension) {
        if (ends_with_ci(key, extension)) {
            return type;
        }
    }
    if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) {
        return "image/png";
    }
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    // Limits the copy made below to 256 bytes; an "<svg" that starts later, after a long XML
    // prologue, is not found.
    std::string_view head(chars, std::min<std::size_t>(bytes.size(), 256));
    while (!head.empty() && (head.front() == ' ' || head.front() == '\n' || head.front() == '\r' ||
                             head.front() == '\t')) {
        head.remove_prefix(1);
    }
    std::string lowered(head);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lowered.starts_with("<!doctype html") || lowered.starts_with("<html")) {
        return "text/html";
    }
    if (lowered.starts_with("<svg") ||
        (lowered.starts_with("<?xml") && lowered.find("<svg") != std::string::npos)) {
        return "image/svg+xml";
    }
    return "application/octet-stream";
}

PageResponse serve_page(const AssetTable& table, const std::optional<Csp>& policy,
                        std::string_view url, const NonceSource& nonces) {
    const std::string key = request_key(url);
    // "/about" is tried as "/about", "/about.html", "/about/index.html" and "/index.html". The
    // last entry makes an unknown path answer with the index page and status 200.
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    for (const auto& candidate : candidates) {
        auto bytes = table.get_asset(candidate);
        if (!bytes) {
            continue;
        }
        PageResponse response;
        // Uses the candidate that matched, not the key, so "/about" served from "/about.html" is
        // typed by its extension.
        response.content_type = std::string(content_type_for(candidate, *bytes));
        response.body = std::move(*bytes);
        if (candidate.ends_with(".html")) {
            std::vector<std::uint64_t> script_nonces;
            std::vector<std::uint64_t> style_nonces;
            std::string error;
            if (!substitute_nonces(response.body, kScriptNoncePlaceholder, nonces, script_nonces,
                                   error) ||
                !substitute_nonces(response.body, kStyleNoncePlaceholder, nonces, style_nonces,
                                   error)) {
                // A page without its nonces is not sent, and the remaining candidates are not
                // tried.
                return failure("nonce unavailable: " + error);
            }
            if (policy) {
                // The caller's policy is const and serves many responses, so this response's
                // nonces go into a copy.
                Csp completed = *policy;
                const auto hashes = table.asset_script_hashes(candidate);
                std::vector<std::string_view> hash_texts;
                hash_texts.reserve(hashes.size());
                for (const auto& hash : hashes) {
                    // These are views and may point into `hashes`, which therefore has to outlive
                    // the add_page_sources call.
                    hash_texts.push_back(hash.text);
                }
                add_page_sources(completed, "script-src", script_nonces, hash_texts);
                add_page_sources(completed, "style-src", style_nonces, {});
                response.headers.emplace_back(kCspHeader, completed.to_string());
            }
        }
        return response;
    }
    return failure("asset not found");
}

}  // namespace fw
