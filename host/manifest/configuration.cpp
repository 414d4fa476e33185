/*
 * Fills the framework's configuration and package records from the constants in the header and two
 * values set by the build. The main window and the content policy are built by their own functions
 * and placed into the configuration by build_config. Nothing is cached: each call builds fresh
 * objects, and a text that does not parse comes back as the error instead of a value.
 */
#include "manifest/configuration.hpp"

#include <initializer_list>

#ifndef LIRN_ACCOUNT_ORIGIN
#error "LIRN_ACCOUNT_ORIGIN must be defined by the build"
#endif
#ifndef LIRN_MAKER_HOST_SOURCE
#error "LIRN_MAKER_HOST_SOURCE must be defined by the build"
#endif

namespace lirn::manifest {

std::string_view account_service_origin() {
    return LIRN_ACCOUNT_ORIGIN;
}

std::string_view maker_host_source() {
    return LIRN_MAKER_HOST_SOURCE;
}

std::string content_security_policy() {
    std::string connect = "connect-src 'self'";
    // The list type is spelled out because string literals and string_view results mixed in one
    // braced list have no common deduced type.
    for (const std::string_view source : std::initializer_list<std::string_view>{
             "http://127.0.0.1:8765", "http://localhost:8765", "http://127.0.0.1:8787",
             "http://localhost:8787", "http://127.0.0.1:18787", "http://localhost:18787",
             account_service_origin(), maker_host_source(), "ipc:", "http://ipc.localhost",
             "https://ipc.localhost"}) {
        connect += ' ';
        connect += source;
    }
    // The semicolon before img-src ends the connect-src directive; without it the image sources
    // would be read as further connection sources.
    return "default-src 'self'; " + connect +
           "; img-src 'self' asset: http://asset.localhost blob: data: http://127.0.0.1:8765 "
           "http://localhost:8765";
}

fw::WindowConfig main_window_config() {
    fw::WindowConfig window;
    window.label = std::string(kMainWindowLabel);
    window.create = false;  // the host creates it during set-up, hidden until the first load
    window.url = {fw::WindowUrl::Kind::App, "index.html"};
    window.title = std::string(kMainWindowTitle);
    window.width = 1120;
    window.height = 720;
    // The minimum stays below the starting size: the window can shrink by 40 in width (1120 to
    // 1080) and by 100 in height (720 to 620).
    window.min_width = 1080;
    window.min_height = 620;
    window.center = true;
    window.decorations = false;  // the page draws the title bar
    // Works together with the browser arguments set next, which turn off background timer
    // throttling and the backgrounding of covered windows.
    window.background_throttling = fw::BackgroundThrottling::Disabled;
    window.additional_browser_args = std::string(kMainWindowBrowserArgs);
    window.resizable = true;
    window.maximizable = true;
    window.minimizable = true;
    window.closable = true;
    window.focus = true;
    window.focusable = true;
    window.visible = true;
    window.shadow = true;
    window.drag_drop_enabled = true;
    window.transparent = false;
    window.maximized = false;
    window.fullscreen = false;
    window.always_on_top = false;
    window.always_on_bottom = false;
    window.skip_taskbar = false;
    window.content_protected = false;
    window.visible_on_all_workspaces = false;
    window.incognito = false;
    window.zoom_hotkeys_enabled = false;
    window.browser_extensions_enabled = false;
    window.use_https_scheme = false;
    window.javascript_disabled = false;
    return window;
}

// Both texts are parsed before any field is set, so the caller gets a complete configuration or an
// error, never a half-filled one.
std::expected<fw::Config, std::string> build_config() {
    auto version = fw::parse_semantic_version(kVersion);
    if (!version) {
        return std::unexpected(version.error());
    }
    auto dev_url = fw::parse_url(kDevUrl);
    if (!dev_url) {
        return std::unexpected(dev_url.error());
    }
    fw::Config config;
    config.identity = {std::string(kProductName), *version, std::string(kIdentifier), std::nullopt};
    config.build.dev_url = *dev_url;
    config.build.frontend_dist = "../dist";
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    config.bundle.external_binaries = {std::string(kCompanionBinary)};
    config.app.windows = {main_window_config()};
    config.app.security.csp = content_security_policy();
    return config;
}

// Parses the same version constant as build_config, so the package and the configuration carry
// equal versions.
std::expected<fw::PackageInfo, std::string> build_package_info() {
    auto version = fw::parse_semantic_version(kVersion);
    if (!version) {
        return std::unexpected(version.error());
    }
    return fw::PackageInfo{std::string(kProductName), *version, "lirn", "Lirn", "Lirn 助手"};
}

}  // namespace lirn::manifest
