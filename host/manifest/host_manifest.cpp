/*
 * Gathers the separately built parts into the one manifest the framework receives. The three parts
 * that can fail come first, so an error returns before a manifest exists; the results are then
 * moved in. The asset table is shared by all manifests of the process, while the other parts are
 * built again on each call.
 */
#include "manifest/host_manifest.hpp"

#include "manifest/configuration.hpp"
#include "manifest/default_icon.hpp"
#include "manifest/generated_assets.hpp"
#include "manifest/grants.hpp"

namespace lirn::manifest {

// The static is set up on the first call, once even with concurrent callers; later calls hand out
// another reference to the same table.
std::shared_ptr<const fw::AssetTable> embedded_asset_table() {
    static const auto table =
        std::make_shared<const fw::EmbeddedAssetTable>(generated::embedded_assets());
    return table;
}

std::expected<fw::HostManifest, std::string> build_host_manifest() {
    auto config = build_config();
    if (!config) {
        return std::unexpected(config.error());
    }
    auto package_info = build_package_info();
    if (!package_info) {
        return std::unexpected(package_info.error());
    }
    auto permissions = build_permission_manifests();
    if (!permissions) {
        return std::unexpected(permissions.error());
    }
    fw::HostManifest manifest;
    manifest.config = std::move(*config);
    manifest.assets = embedded_asset_table();
    manifest.default_window_icon = default_window_icon();
    manifest.package_info = std::move(*package_info);
    manifest.pattern = fw::PagePattern::Plain;
    manifest.grants = build_grant_table();
    manifest.host_permissions = std::move(permissions->host);
    manifest.framework_permissions = std::move(permissions->framework);
    manifest.fs_scope = build_fs_scope();
    manifest.page_window_labels.emplace(std::begin(kPageWindowLabels), std::end(kPageWindowLabels));
    manifest.page_windows_in_creator_process.assign(std::begin(kWindowsInOpenerProcess),
                                                    std::end(kWindowsInOpenerProcess));
    return manifest;
}

}  // namespace lirn::manifest
