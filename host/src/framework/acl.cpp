/*
 * Decides whether a window may call a command key. A call passes when the key is known and one of
 * its grants has the caller's origin and a pattern matching the window's label. The table is
 * filled by its constructor and only read afterwards.
 */
#include "framework/acl.hpp"

#include <algorithm>

namespace fw {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy match with one back-tracking point: the last '*' seen.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and tries again. For "a*c" against "abcc"
            // the star takes "", then "b", then "bc", and the final 'c' matches.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // Stars left over match the empty run, so "main*" accepts "main".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool is_valid_label_pattern(std::string_view pattern) {
    return !pattern.empty() && std::ranges::all_of(pattern, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == ':' || c == '/' || c == '*';
    });
}

GrantTable::GrantTable(Grants grants, Keys known_keys)
    : grants_(std::move(grants)), known_keys_(std::move(known_keys)) {
    // Walks the member because the parameter has been moved from by now.
    for (const auto& [key, entries] : grants_) {
        known_keys_.insert(key);
    }
}

bool GrantTable::is_known(std::string_view key) const {
    return known_keys_.contains(key);
}

bool GrantTable::admits(std::string_view key, std::string_view label, OriginKind origin) const {
    const auto found = grants_.find(key);
    if (found == grants_.end()) {
        return false;
    }
    // One matching entry is enough; a key with an empty list is known but admits nobody.
    return std::ranges::any_of(found->second, [&](const GrantEntry& entry) {
        return entry.origin == origin && glob_match(entry.window_pattern, label);
    });
}

Status GrantTable::check(std::string_view key, std::string_view label, OriginKind origin) const {
    if (!is_known(key)) {
        return std::unexpected("Command " + std::string(key) + " not found");
    }
    if (!admits(key, label, origin)) {
        return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
    }
    return {};
}

}  // namespace fw
