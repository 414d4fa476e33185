// Pure rules of the runtime, kept apart from its state: window labels and event names, the
// application's own page URLs, bridge tokens, and the "window not found" text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/config.hpp"
#include "framework/result.hpp"

namespace fw::detail {

std::string window_not_found(std::string_view label);

// A random hex text of `bytes` bytes from the system's cryptographic source.
std::string random_token(std::size_t bytes = 16);

// Whether `url` is a page of the application's own origin (lirn://localhost).
bool is_app_url(std::string_view url);
// Whether `url` is a blob one of the application's own pages made (blob:lirn://localhost/…).
bool is_app_blob_url(std::string_view url);
// The URL a window opens for a configured or page-given url ("index.html", "/notebook/1?name=x").
Result<std::string> resolve_window_url(const WindowUrl& url);
// Letters, digits, '-', '/', ':', '_'.
bool is_valid_label(std::string_view label);
bool is_valid_event_name(std::string_view name);

}  // namespace fw::detail
