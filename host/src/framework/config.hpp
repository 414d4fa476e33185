#pragma once
// The application's compiled-in description of itself (configuration, package information,
// default window icon, grants, embedded front end): plain data that the framework keeps for the
// life of the process. The product builds one `HostManifest`; nothing here changes at run time.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/acl.hpp"
#include "framework/asset_table.hpp"
#include "framework/result.hpp"

namespace fw {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty when there is none
    std::string build;        // empty when there is none

    std::string to_string() const;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with numeric parts free of leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// An absolute URL split into its parts ("http://localhost:5173/" → http, localhost, 5173, "/").
struct Url {
    std::string text;
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
};

Result<Url> parse_url(std::string_view text);

struct Identity {
    std::string product_name;
    SemanticVersion version;
    std::string identifier;
    std::optional<std::string> executable_name;  // not set: the name it is built under
};

// Used only while developing, when the front end is not embedded.
struct BuildSettings {
    Url dev_url;
    std::string frontend_dist;  // relative to the configuration's own folder
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::vector<std::string> additional_watch_folders;
    std::vector<std::string> features;
};

struct BundleSettings {
    std::vector<std::string> icons;
    std::vector<std::string> external_binaries;  // companion programs placed beside the host
};

enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class Theme { Light, Dark };

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A window's page: one of the application's embedded pages, or an outside URL.
struct WindowUrl {
    enum class Kind { App, External };
    Kind kind = Kind::App;
    std::string value = "index.html";
};

// A web-view window's settings; the defaults are the framework's. Sizes and positions are
// logical pixels.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    WindowUrl url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool decorations = true;
    std::optional<BackgroundThrottling> background_throttling;
    std::optional<std::string> additional_browser_args;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool shadow = true;
    bool drag_drop_enabled = true;
    bool transparent = false;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool visible_on_all_workspaces = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    std::optional<Theme> theme;  // not set: follows the system
    std::optional<Rgba> background_color;
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
    std::optional<std::string> parent;
    std::optional<std::vector<std::string>> window_effects;
    std::optional<bool> devtools;
};

struct AssetProtocolSettings {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecuritySettings {
    std::string csp;  // "name source …; name source …"; script/style sources are added per page
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    std::vector<std::string> csp_modification_disabled_for;  // directive names; empty: none
    AssetProtocolSettings asset_protocol;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> inline_capabilities;
};

struct AppSettings {
    std::vector<WindowConfig> windows;
    bool tray_icon = false;
    bool global_script_object = false;  // the script interface as a page global
    bool private_window_interface = false;
    std::optional<std::string> desktop_application_id;
    SecuritySettings security;
};

struct Config {
    Identity identity;
    BuildSettings build;
    BundleSettings bundle;
    AppSettings app;
    std::map<std::string, nlohmann::json> plugins;  // settings per plugin name

    const WindowConfig* find_window(std::string_view label) const {
        for (const auto& window : app.windows) {
            if (window.label == label) {
                return &window;
            }
        }
        return nullptr;
    }
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string short_name;
    std::string authors;
    std::string description;
};

// 8-bit RGBA, rows top to bottom, width × height × 4 bytes.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Between the pages and the host: nothing ("plain"); no isolation layer.
enum class PagePattern { Plain };

struct FsScopeEntry {
    std::string path;  // may start with a folder variable: "$DOCUMENT/Lirn资料库/**"
    friend bool operator==(const FsScopeEntry&, const FsScopeEntry&) = default;
};

// The file-system plugin's global scope at start; the host widens `allow` at run time.
struct FsScope {
    std::vector<FsScopeEntry> allow;
    std::vector<FsScopeEntry> deny;
};

struct HostManifest {
    Config config;
    std::shared_ptr<const AssetTable> assets;
    std::optional<Icon> default_window_icon;  // for every window not given an icon of its own
    PackageInfo package_info;
    PagePattern pattern = PagePattern::Plain;
    GrantTable grants;
    PermissionManifest host_permissions;                    // the host's own commands
    std::vector<PermissionManifest> framework_permissions;  // the catalogue grants resolve against
    FsScope fs_scope;
    // Label patterns ("notebook-*") under which pages may create web-view windows; a label's
    // grants follow from it, so a page must not pick one. Unset: any valid label.
    std::optional<std::vector<std::string>> page_window_labels;
    // Label patterns of windows that, created by a page, run in that page's web process: small
    // windows that must open at once and need no process of their own.
    std::vector<std::string> page_windows_in_creator_process;
};

}  // namespace fw
