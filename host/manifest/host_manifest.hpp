#pragma once
// The whole compiled-in application context the host hands to the framework.

#include <expected>
#include <memory>
#include <string>

#include "framework/config.hpp"

namespace lirn::manifest {

// The embedded front end (one shared, immutable table over static data).
std::shared_ptr<const fw::AssetTable> embedded_asset_table();

// Configuration, embedded assets, default window icon, package information, page pattern,
// grants with their permission manifests and the file-system scope. Fails only when one of the
// fixed texts does not parse, which the start-up treats as fatal.
std::expected<fw::HostManifest, std::string> build_host_manifest();

}  // namespace lirn::manifest
