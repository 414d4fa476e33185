#pragma once
// Content security policy text: parsing, completing a served page's policy with its nonces and
// script hashes, and writing it back as one header value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct CspDirective {
    std::string name;  // lower case
    std::vector<std::string> sources;
};

struct Csp {
    std::vector<CspDirective> directives;

    // Directives separated by ';', name and sources by ASCII whitespace. Empty directives are
    // skipped; a repeated directive is dropped (the first one counts, as in browsers).
    static Csp parse(std::string_view text);
    // Each directive as its name and sources joined by single spaces, directives joined by "; ".
    std::string to_string() const;

    const CspDirective* find(std::string_view name) const;
    CspDirective& find_or_add(std::string_view name);
};

// Completes one directive for a served page: when there is at least one nonce or hash, makes
// sure the directive exists, adds 'self' unless present, then one 'nonce-<n>' per nonce, then
// the hashes.
void add_page_sources(Csp& policy, std::string_view directive,
                      std::span<const std::uint64_t> nonces,
                      std::span<const std::string_view> hashes);

}  // namespace fw
