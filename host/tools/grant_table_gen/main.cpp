// lirn_grant_table_gen --host <host.json> --catalogue <framework.json> --out <grants.cpp>
//                      <capability.json>...
//
// Resolves the capability files (window-label patterns → permissions) against the host's
// permission manifest and the framework's permission catalogue into the compiled grant table:
// one row per (command key, window pattern), every known command key, the file-system scope and
// the permission manifests themselves. Any unknown reference, invalid pattern or denied command
// fails the build with a message naming the file.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/acl.hpp"
#include "tools/cpp_source/cpp_literal.hpp"

namespace {

using lirn::tools::cpp_literal;

using nlohmann::json;

struct Error {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) {
    throw Error{message};
}

struct Manifest {
    std::string name;
    std::optional<std::vector<std::string>> default_set;
    std::vector<fw::Permission> permissions;
    std::vector<fw::PermissionSet> sets;
    bool accepts_scope = false;
    std::string scope_permission;

    const fw::Permission* permission(std::string_view id) const {
        for (const auto& p : permissions) {
            if (p.identifier == id) {
                return &p;
            }
        }
        return nullptr;
    }
    const fw::PermissionSet* set(std::string_view id) const {
        for (const auto& s : sets) {
            if (s.identifier == id) {
                return &s;
            }
        }
        return nullptr;
    }
};

struct Resolved {
    std::set<std::string> allow;
    std::set<std::string> deny;
    std::vector<std::string> scope_allow;
    std::vector<std::string> scope_deny;
};

json read_json(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        fail("cannot read " + path.string());
    }
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        fail(path.string() + ": " + e.what());
    }
}

std::vector<std::string> strings(const json& value, const std::string& where) {
    if (!value.is_array()) {
        fail(where + ": expected a list of texts");
    }
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) {
            fail(where + ": expected a list of texts");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// "window:set_size" → "set-size"
std::string operation_suffix(const std::string& operation) {
    const auto colon = operation.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == operation.size()) {
        fail("operation \"" + operation + "\" is not of the form <part>:<name>");
    }
    std::string suffix = operation.substr(colon + 1);
    std::ranges::replace(suffix, '_', '-');
    return suffix;
}

class Catalogue {
  public:
    void load_framework(const std::filesystem::path& path) {
        const json doc = read_json(path);
        for (const auto& m : doc.at("manifests")) {
            Manifest manifest;
            manifest.name = m.at("name").get<std::string>();
            const std::string where = path.string() + " (" + manifest.name + ")";
            for (const auto& op : strings(m.value("operations", json::array()), where)) {
                const std::string suffix = operation_suffix(op);
                if (manifest.permission("allow-" + suffix) != nullptr) {
                    fail(where + ": two operations named " + suffix);
                }
                manifest.permissions.push_back(
                    {"allow-" + suffix, "Allows " + op + ".", {op}, {}, {}, {}});
                manifest.permissions.push_back(
                    {"deny-" + suffix, "Denies " + op + ".", {}, {op}, {}, {}});
                operations_.insert(op);
            }
            if (m.contains("default")) {
                manifest.default_set = strings(m.at("default"), where + " default");
            }
            for (const auto& s : m.value("sets", json::array())) {
                manifest.sets.push_back({s.at("identifier").get<std::string>(),
                                         strings(s.at("permissions"), where + " set")});
            }
            if (m.contains("scope_permission")) {
                manifest.accepts_scope = true;
                manifest.scope_permission = m.at("scope_permission").get<std::string>();
                manifest.permissions.push_back({manifest.scope_permission,
                                                "A scope given where the permission is granted.",
                                                {},
                                                {},
                                                {},
                                                {}});
            }
            const json folders = m.value("scope_folders", json::object());
            for (const auto& [folder, variable] : folders.items()) {
                const std::string root = variable.get<std::string>();
                const std::string scope = "scope-" + folder + "-recursive";
                manifest.permissions.push_back(
                    {scope, "Every path below " + root + ".", {}, {}, {root, root + "/**"}, {}});
                for (const auto& kind : {"read-meta", "read-all", "write-all"}) {
                    const std::string what = std::string(kind) == "read-meta"  ? "meta"
                                             : std::string(kind) == "read-all" ? "read"
                                                                               : "write";
                    manifest.sets.push_back(
                        {"allow-" + folder + "-" + what + "-recursive", {kind, scope}});
                }
            }
            if (manifests_.contains(manifest.name)) {
                fail(where + ": manifest named twice");
            }
            manifests_.emplace(manifest.name, std::move(manifest));
        }
    }

    void load_host(const std::filesystem::path& path) {
        const json doc = read_json(path);
        Manifest manifest;
        manifest.name = "host";
        for (const auto& p : doc.at("permissions")) {
            fw::Permission permission;
            permission.identifier = p.at("identifier").get<std::string>();
            const std::string where = path.string() + " (" + permission.identifier + ")";
            permission.allow = strings(p.value("allow", json::array()), where);
            permission.deny = strings(p.value("deny", json::array()), where);
            for (const auto& command : permission.allow) {
                if (command.find(':') != std::string::npos) {
                    fail(where + ": host command \"" + command + "\" may not contain ':'");
                }
                host_commands_.insert(command);
            }
            if (manifest.permission(permission.identifier) != nullptr) {
                fail(where + ": permission named twice");
            }
            manifest.permissions.push_back(std::move(permission));
        }
        host_ = std::move(manifest);
    }

    // Resolves a permission reference. Unqualified references belong to `context`.
    void resolve(const std::string& reference, const Manifest& context, Resolved& out,
                 std::vector<std::string>& stack) const {
        if (std::ranges::find(stack, reference) != stack.end()) {
            fail("permission sets refer to each other in a cycle through " + reference);
        }
        stack.push_back(reference);
        const auto [manifest, id] = split(reference, context);
        if (id == "default") {
            if (!manifest->default_set) {
                fail("manifest " + manifest->name + " has no default set");
            }
            for (const auto& member : *manifest->default_set) {
                resolve(member, *manifest, out, stack);
            }
        } else if (const auto* set = manifest->set(id)) {
            for (const auto& member : set->permissions) {
                resolve(member, *manifest, out, stack);
            }
        } else if (const auto* permission = manifest->permission(id)) {
            out.allow.insert(permission->allow.begin(), permission->allow.end());
            out.deny.insert(permission->deny.begin(), permission->deny.end());
            out.scope_allow.insert(out.scope_allow.end(), permission->scope_allow.begin(),
                                   permission->scope_allow.end());
            out.scope_deny.insert(out.scope_deny.end(), permission->scope_deny.begin(),
                                  permission->scope_deny.end());
        } else {
            fail("unknown permission \"" + reference + "\"");
        }
        stack.pop_back();
    }

    // The manifest and identifier a reference names: the longest manifest name followed by ':'.
    std::pair<const Manifest*, std::string> split(const std::string& reference,
                                                  const Manifest& context) const {
        const Manifest* best = nullptr;
        for (const auto& [name, manifest] : manifests_) {
            if (reference.size() > name.size() + 1 && reference.starts_with(name) &&
                reference[name.size()] == ':' && (!best || name.size() > best->name.size())) {
                best = &manifest;
            }
        }
        if (best != nullptr) {
            return {best, reference.substr(best->name.size() + 1)};
        }
        if (reference.find(':') != std::string::npos) {
            fail("unknown permission \"" + reference + "\"");
        }
        return {&context, reference};
    }

    const Manifest& host() const { return host_; }
    const std::map<std::string, Manifest>& manifests() const { return manifests_; }
    std::set<std::string> known_keys() const {
        std::set<std::string> keys = operations_;
        keys.insert(host_commands_.begin(), host_commands_.end());
        return keys;
    }

  private:
    Manifest host_;
    std::map<std::string, Manifest> manifests_;
    std::set<std::string> operations_;
    std::set<std::string> host_commands_;
};

struct Output {
    std::set<std::pair<std::string, std::string>> rows;  // (key, pattern)
    std::vector<std::string> scope_allow;
    std::vector<std::string> scope_deny;
};

void add_capability(const Catalogue& catalogue, const std::filesystem::path& path, Output& out) {
    const json doc = read_json(path);
    const std::string where = path.filename().string();
    if (!doc.contains("identifier") || !doc.at("identifier").is_string()) {
        fail(where + ": a capability needs an identifier");
    }
    if (doc.value("remote", json()).is_object()) {
        fail(where + ": remote origins are never granted anything");
    }
    const auto windows = strings(doc.at("windows"), where + " windows");
    if (windows.empty()) {
        fail(where + ": a capability needs at least one window pattern");
    }
    for (const auto& pattern : windows) {
        if (!fw::is_valid_label_pattern(pattern)) {
            fail(where + ": \"" + pattern + "\" is not a valid window-label pattern");
        }
    }
    Resolved resolved;
    for (const auto& entry : doc.at("permissions")) {
        std::vector<std::string> stack;
        try {
            if (entry.is_string()) {
                catalogue.resolve(entry.get<std::string>(), catalogue.host(), resolved, stack);
                continue;
            }
            const std::string id = entry.at("identifier").get<std::string>();
            const auto [manifest, name] = catalogue.split(id, catalogue.host());
            if (!manifest->accepts_scope || name != manifest->scope_permission) {
                fail("\"" + id + "\" takes no scope");
            }
            for (const auto& [list, target] : {std::pair{"allow", &resolved.scope_allow},
                                               std::pair{"deny", &resolved.scope_deny}}) {
                for (const auto& scope : entry.value(list, json::array())) {
                    if (!scope.is_object() || !scope.contains("path") ||
                        !scope.at("path").is_string()) {
                        fail("\"" + id + "\": each scope entry is an object with a text \"path\"");
                    }
                    target->push_back(scope.at("path").get<std::string>());
                }
            }
        } catch (const json::exception& e) {
            fail(where + ": " + e.what());
        } catch (const Error& e) {
            fail(where + ": " + e.message);
        }
    }
    if (!resolved.deny.empty()) {
        fail(where + ": denies " + *resolved.deny.begin() +
             "; this host grants by allowing only, so leave the command out instead");
    }
    for (const auto& key : resolved.allow) {
        for (const auto& pattern : windows) {
            out.rows.emplace(key, pattern);
        }
    }
    for (const auto& path_text : resolved.scope_allow) {
        if (std::ranges::find(out.scope_allow, path_text) == out.scope_allow.end()) {
            out.scope_allow.push_back(path_text);
        }
    }
    for (const auto& path_text : resolved.scope_deny) {
        if (std::ranges::find(out.scope_deny, path_text) == out.scope_deny.end()) {
            out.scope_deny.push_back(path_text);
        }
    }
}

json manifest_json(const Manifest& manifest) {
    json permissions = json::array();
    for (const auto& p : manifest.permissions) {
        permissions.push_back({{"identifier", p.identifier},
                               {"description", p.description},
                               {"allow", p.allow},
                               {"deny", p.deny},
                               {"scope_allow", p.scope_allow},
                               {"scope_deny", p.scope_deny}});
    }
    json sets = json::array();
    for (const auto& s : manifest.sets) {
        sets.push_back({{"identifier", s.identifier}, {"permissions", s.permissions}});
    }
    return {{"name", manifest.name},
            {"default", manifest.default_set ? json(*manifest.default_set) : json()},
            {"permissions", permissions},
            {"sets", sets}};
}

void write_list(std::ostream& out, std::string_view name, const std::vector<std::string>& items) {
    out << "constexpr std::string_view " << name << "[] = {\n";
    for (const auto& item : items) {
        out << "    " << cpp_literal(item) << ",\n";
    }
    if (items.empty()) {
        out << "    \"\",\n";
    }
    out << "};\n";
}

std::string generate(const Catalogue& catalogue, const Output& output) {
    std::ostringstream out;
    out << "// Generated by lirn_grant_table_gen from the capability files. Do not edit.\n"
        << "#include \"manifest/generated_grants.hpp\"\n\n"
        << "namespace lirn::manifest::generated {\nnamespace {\n\n"
        << "constexpr GrantRow kGrantRows[] = {\n";
    for (const auto& [key, pattern] : output.rows) {
        out << "    {" << cpp_literal(key) << ", " << cpp_literal(pattern) << "},\n";
    }
    out << "};\n";
    const auto keys = catalogue.known_keys();
    write_list(out, "kKnownKeys", {keys.begin(), keys.end()});
    write_list(out, "kFsScopeAllow", output.scope_allow);
    write_list(out, "kFsScopeDeny", output.scope_deny);

    json framework = json::array();
    for (const auto& [name, manifest] : catalogue.manifests()) {
        framework.push_back(manifest_json(manifest));
    }
    const json manifests = {{"host", manifest_json(catalogue.host())}, {"framework", framework}};
    out << "constexpr std::string_view kPermissionManifests = " << cpp_literal(manifests.dump())
        << ";\n\n}  // namespace\n\n"
        << "std::span<const GrantRow> grant_rows() { return kGrantRows; }\n"
        << "std::span<const std::string_view> known_command_keys() { return kKnownKeys; }\n"
        << "std::span<const std::string_view> fs_scope_allow() {\n"
        << "    return std::span(kFsScopeAllow, " << output.scope_allow.size() << "u);\n}\n"
        << "std::span<const std::string_view> fs_scope_deny() {\n"
        << "    return std::span(kFsScopeDeny, " << output.scope_deny.size() << "u);\n}\n"
        << "std::string_view permission_manifests_json() { return kPermissionManifests; }\n\n"
        << "}  // namespace lirn::manifest::generated\n";
    return out.str();
}

void write_if_changed(const std::filesystem::path& path, const std::string& text) {
    {
        std::ifstream existing(path, std::ios::binary);
        std::ostringstream current;
        current << existing.rdbuf();
        if (existing && current.str() == text) {
            return;
        }
    }
    std::filesystem::create_directories(path.parent_path());
    const auto temporary = std::filesystem::path(path.string() + ".tmp");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            fail("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::filesystem::path host;
        std::filesystem::path framework;
        std::filesystem::path out_path;
        std::vector<std::filesystem::path> capabilities;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if ((arg == "--host" || arg == "--catalogue" || arg == "--out") && i + 1 < argc) {
                (arg == "--host" ? host : arg == "--catalogue" ? framework : out_path) = argv[++i];
            } else {
                capabilities.emplace_back(arg);
            }
        }
        if (host.empty() || framework.empty() || out_path.empty() || capabilities.empty()) {
            fail(
                "usage: lirn_grant_table_gen --host <host.json> --catalogue <framework.json> "
                "--out <grants.cpp> <capability.json>...");
        }
        Catalogue catalogue;
        catalogue.load_framework(framework);
        catalogue.load_host(host);
        // Every default set and set of the catalogue must resolve, used or not.
        for (const auto& [name, manifest] : catalogue.manifests()) {
            std::vector<std::string> references;
            if (manifest.default_set) {
                references.push_back(name + ":default");
            }
            for (const auto& set : manifest.sets) {
                references.push_back(name + ":" + set.identifier);
            }
            for (const auto& reference : references) {
                Resolved ignored;
                std::vector<std::string> stack;
                try {
                    catalogue.resolve(reference, manifest, ignored, stack);
                } catch (const Error& e) {
                    fail(framework.string() + " (" + reference + "): " + e.message);
                }
            }
        }
        Output output;
        for (const auto& capability : capabilities) {
            add_capability(catalogue, capability, output);
        }
        write_if_changed(out_path, generate(catalogue, output));
        return 0;
    } catch (const Error& e) {
        std::cerr << "lirn_grant_table_gen: " << e.message << "\n";
    } catch (const std::exception& e) {
        std::cerr << "lirn_grant_table_gen: " << e.what() << "\n";
    }
    return 1;
}
