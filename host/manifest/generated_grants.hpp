#pragma once
// The grant table as the build resolved it from the capability files (generated source).

#include <span>
#include <string_view>

namespace lirn::manifest::generated {

struct GrantRow {
    std::string_view key;      // command key
    std::string_view pattern;  // window-label pattern
};

std::span<const GrantRow> grant_rows();
// Every command key that exists: host commands and framework operations, granted or not.
std::span<const std::string_view> known_command_keys();
std::span<const std::string_view> fs_scope_allow();
std::span<const std::string_view> fs_scope_deny();
// {"host": manifest, "framework": [manifest…]} as JSON text.
std::string_view permission_manifests_json();

}  // namespace lirn::manifest::generated
