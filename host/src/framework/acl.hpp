#pragma once
// Per-window command grants: which window label may call which command key.
//
// A command key is a host command's bare name ("snip_pin_show") or a framework operation's
// qualified name ("window:set_size"). The table is resolved at build time from capability files
// and never changes while the host runs.

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace fw {

// Where the calling page came from. Only the application's own pages are ever granted anything.
enum class OriginKind { Local, Remote };

struct GrantEntry {
    OriginKind origin = OriginKind::Local;
    std::string window_pattern;  // glob over window labels; "*" matches any run, the empty one too
};

// One permission of a permission manifest: the command keys it allows or denies, and for
// file-system permissions the paths it adds to the scope.
struct Permission {
    std::string identifier;
    std::string description;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::vector<std::string> scope_allow;
    std::vector<std::string> scope_deny;
};

// A named group of permissions of the same manifest.
struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;
};

// The permissions one part of the framework, one plugin or the host itself publishes.
struct PermissionManifest {
    std::string name;  // "core:window", "fs", …; the host's own manifest is named "host"
    std::optional<std::vector<std::string>> default_set;
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
};

// Glob match over window labels: "*" matches any run of characters (the empty run included),
// every other character matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

// A window-label pattern is valid when it is non-empty and made of label characters
// (ASCII letters, digits, '-', '_', ':', '/') and '*'.
bool is_valid_label_pattern(std::string_view pattern);

class GrantTable {
  public:
    using Grants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;
    using Keys = std::set<std::string, std::less<>>;

    GrantTable() = default;
    // `known_keys` is every command key that exists (host commands and framework operations,
    // the never-granted ones included); keys of `grants` are added to it.
    GrantTable(Grants grants, Keys known_keys);

    bool is_known(std::string_view key) const;
    bool admits(std::string_view key, std::string_view label, OriginKind origin) const;

    // The admission check with the refusal texts: "Command {key} not found" for a key that
    // exists nowhere, "Command {key} not allowed by ACL" for a known key the caller may not call.
    Status check(std::string_view key, std::string_view label, OriginKind origin) const;

    const Grants& grants() const { return grants_; }
    const Keys& known_keys() const { return known_keys_; }

  private:
    Grants grants_;
    Keys known_keys_;
};

}  // namespace fw
