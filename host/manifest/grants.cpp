/*
 * Turns the generated tables and JSON text into the framework's grant table, file-system scope and
 * permission manifests. The three builders keep no state and do not depend on each other, so they
 * can run in any order. Table rows are copied as they stand, while the manifests go through a JSON
 * parse that can fail.
 */
#include "manifest/grants.hpp"

#include <nlohmann/json.hpp>

#include "manifest/generated_grants.hpp"

namespace lirn::manifest {
namespace {

// Throws a JSON exception when a key is missing or has the wrong type; build_permission_manifests
// catches it and returns its text. A null default leaves default_set as constructed.
fw::PermissionManifest manifest_from_json(const nlohmann::json& doc) {
    fw::PermissionManifest manifest;
    manifest.name = doc.at("name").get<std::string>();
    if (!doc.at("default").is_null()) {
        manifest.default_set = doc.at("default").get<std::vector<std::string>>();
    }
    for (const auto& p : doc.at("permissions")) {
        // The values are matched to members by position, and the last four have the same type, so
        // a swapped pair would still compile.
        manifest.permissions.push_back({p.at("identifier").get<std::string>(),
                                        p.at("description").get<std::string>(),
                                        p.at("allow").get<std::vector<std::string>>(),
                                        p.at("deny").get<std::vector<std::string>>(),
                                        p.at("scope_allow").get<std::vector<std::string>>(),
                                        p.at("scope_deny").get<std::vector<std::string>>()});
    }
    for (const auto& s : doc.at("sets")) {
        manifest.sets.push_back({s.at("identifier").get<std::string>(),
                                 s.at("permissions").get<std::vector<std::string>>()});
    }
    return manifest;
}

}  // namespace

fw::GrantTable build_grant_table() {
    fw::GrantTable::Grants grants;
    // Rows with the same command key gather under one entry: two rows for one command give it two
    // patterns, both for local origins.
    for (const auto& row : generated::grant_rows()) {
        grants[std::string(row.key)].push_back({fw::OriginKind::Local, std::string(row.pattern)});
    }
    fw::GrantTable::Keys keys;
    for (const auto key : generated::known_command_keys()) {
        keys.emplace(key);
    }
    return fw::GrantTable(std::move(grants), std::move(keys));
}

fw::FsScope build_fs_scope() {
    fw::FsScope scope;
    for (const auto path : generated::fs_scope_allow()) {
        scope.allow.push_back({std::string(path)});
    }
    for (const auto path : generated::fs_scope_deny()) {
        scope.deny.push_back({std::string(path)});
    }
    return scope;
}

std::expected<PermissionManifests, std::string> build_permission_manifests() {
    try {
        const auto doc = nlohmann::json::parse(generated::permission_manifests_json());
        PermissionManifests manifests;
        manifests.host = manifest_from_json(doc.at("host"));
        for (const auto& m : doc.at("framework")) {
            manifests.framework.push_back(manifest_from_json(m));
        }
        return manifests;
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("permission manifests: ") + e.what());
    }
}

}  // namespace lirn::manifest
