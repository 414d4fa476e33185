#pragma once
// The per-window grants, the permission manifests and the file-system scope, built from the
// table the build resolved from the capability files.

#include <expected>
#include <string>
#include <vector>

#include "framework/acl.hpp"
#include "framework/config.hpp"

namespace lirn::manifest {

fw::GrantTable build_grant_table();
// The file-system scope at start, as the capability files give it: the library folder in the
// user's documents ("$DOCUMENT/Lirn资料库/**").
fw::FsScope build_fs_scope();

struct PermissionManifests {
    fw::PermissionManifest host;
    std::vector<fw::PermissionManifest> framework;
};
std::expected<PermissionManifests, std::string> build_permission_manifests();

}  // namespace lirn::manifest
