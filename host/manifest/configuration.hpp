#pragma once
// The configuration compiled into the host: identity, build and packaging settings, the window
// "main", the security policy and the package information.

#include <expected>
#include <string>
#include <string_view>

#include "framework/config.hpp"

namespace lirn::manifest {

inline constexpr std::string_view kProductName = "Lirn";
inline constexpr std::string_view kVersion = "0.1.1";
inline constexpr std::string_view kIdentifier = "com.brindel.lirn";
inline constexpr std::string_view kDevUrl = "http://localhost:5173/";
inline constexpr std::string_view kMainWindowLabel = "main";
// The windows the front end opens at run time; "main" exists once and the snip labels belong to
// the host's own native windows.
inline constexpr std::string_view kPageWindowLabels[] = {"notebook-*", "doc-center", "debug-tools",
                                                         "project-mode-*"};
// Project windows open from the main window many times a day and hold a small card: they run
// in the web process of the page that opens them instead of starting one of their own.
inline constexpr std::string_view kWindowsInOpenerProcess[] = {"project-mode-*"};
inline constexpr std::string_view kMainWindowTitle = "Lirn 助手";
inline constexpr std::string_view kCompanionBinary = "binaries/lirn-api";

// Passed to the web-view runtime when the main window's web view is created (one line).
inline constexpr std::string_view kMainWindowBrowserArgs =
    "--disable-features=CalculateNativeWinOcclusion,msWebOOUI,msPdfOOUI,"
    "msSmartScreenProtection --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --disable-background-timer-throttling";

// The account service's origin and the maker's wildcard host source, as the build set them.
std::string_view account_service_origin();
std::string_view maker_host_source();

// "default-src …; connect-src …; img-src …"; pages get their script and style sources added
// when they are served.
std::string content_security_policy();

fw::WindowConfig main_window_config();

// Fails only if the fixed version or development URL text does not parse.
std::expected<fw::Config, std::string> build_config();
std::expected<fw::PackageInfo, std::string> build_package_info();

}  // namespace lirn::manifest
