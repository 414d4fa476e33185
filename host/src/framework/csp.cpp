/*
 * Reads a content security policy into an ordered list of directives, lets a page's nonces and
 * hashes be added, and writes it back as text. Directive names are lowered on parsing and compared
 * exactly afterwards, so lookups must pass lower-case names. Sources keep their spelling, since
 * nonces and hashes are case-sensitive.
 */
#include "framework/csp.hpp"

#include <algorithm>

namespace fw {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The words are views into the given text and must not outlive it.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

}  // namespace

Csp Csp::parse(std::string_view text) {
    Csp policy;
    std::size_t start = 0;
    // At the last segment end equals the text's size, so start moves one past it and the loop
    // stops; empty segments, as after a trailing ";", add nothing.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const auto words = split_words(text.substr(start, end - start));
        if (!words.empty()) {
            std::string name = lower(words.front());
            // The first directive of a name wins, as CSP prescribes: "img-src a; IMG-SRC b" keeps
            // only a.
            if (policy.find(name) == nullptr) {
                CspDirective directive{std::move(name), {}};
                for (std::size_t i = 1; i < words.size(); ++i) {
                    directive.sources.emplace_back(words[i]);
                }
                policy.directives.push_back(std::move(directive));
            }
        }
        start = end + 1;
    }
    return policy;
}

std::string Csp::to_string() const {
    std::string text;
    for (const auto& directive : directives) {
        if (!text.empty()) {
            text += "; ";
        }
        text += directive.name;
        for (const auto& source : directive.sources) {
            text += ' ';
            text += source;
        }
    }
    return text;
}

// The result points into the directive list, so don't keep it while directives are being added.
const CspDirective* Csp::find(std::string_view name) const {
    const auto found = std::ranges::find(directives, name, &CspDirective::name);
    return found == directives.end() ? nullptr : &*found;
}

CspDirective& Csp::find_or_add(std::string_view name) {
    const auto found = std::ranges::find(directives, name, &CspDirective::name);
    if (found != directives.end()) {
        return *found;
    }
    return directives.emplace_back(CspDirective{std::string(name), {}});
}

void add_page_sources(Csp& policy, std::string_view directive,
                      std::span<const std::uint64_t> nonces,
                      std::span<const std::string_view> hashes) {
    // Adding an empty directive would do harm: it would replace the fallback to default-src for
    // this kind of resource.
    if (nonces.empty() && hashes.empty()) {
        return;
    }
    auto& sources = policy.find_or_add(directive).sources;
    // A newly added directive no longer inherits from default-src, so the page's own origin has to
    // be named here.
    if (std::ranges::find(sources, "'self'") == sources.end()) {
        sources.emplace_back("'self'");
    }
    for (const std::uint64_t nonce : nonces) {
        // Nonces are written in decimal: 42 becomes 'nonce-42', quotes included.
        sources.push_back("'nonce-" + std::to_string(nonce) + "'");
    }
    for (const auto hash : hashes) {
        // Hashes go in unchanged, so they must arrive with their single quotes.
        sources.emplace_back(hash);
    }
}

}  // namespace fw
