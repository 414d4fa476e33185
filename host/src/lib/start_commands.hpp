// The commands of the host's start-up surface: the back end's start status, the theme hint, the
// logs folder, the library folder's file access, the notebook's width, bringing the main window
// forward and the primary mouse button.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "framework/app.hpp"
#include "framework/result.hpp"
#include "framework/webview_window.hpp"
#include "lib/notebook_width.hpp"

namespace lirn::lib {

// {"phase": …, "error": …} of the managed back-end record. Without a managed record (only before
// the set-up has run) the command is refused with the framework's state-not-managed text.
fw::Result<fw::Json> api_startup_status(const fw::App& app, std::string_view cmd);
// The start error text in phase error, else null; refused like the status without a record.
fw::Result<fw::Json> api_startup_error(const fw::App& app, std::string_view cmd);

// "state not managed for field `guard` on command `{cmd}`. You must call `.manage()` before
// using this command"
std::string state_not_managed(std::string_view cmd);

fw::Result<fw::Json> persist_startup_theme_hint(const fw::App& app, std::string_view theme);

// Creates the logs folder and hands it to the desktop's file manager.
fw::Result<fw::Json> open_logs_dir(const fw::App& app);

// Allows the library folder, and everything below it, to the file-system plugin for this run.
fw::Result<fw::Json> library_sync_fs_scope(const fw::App& app, std::string_view path);

// Runs off the main thread (each window operation hops there): the window system applies the
// resize asynchronously and the answer waits, up to kResizePatience, for the new width.
inline constexpr std::chrono::milliseconds kResizePatience{1000};
fw::Result<WidthAdjustResult> notebook_adjust_width_by(const fw::WebviewWindow& window,
                                                       std::int32_t delta_logical);
fw::Json width_adjust_json(const WidthAdjustResult& result);

fw::Result<fw::Json> focus_main_window(const fw::App& app);

bool primary_mouse_down(const fw::App& app);

// A file URI for a local path, with every byte outside the unreserved set percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace lirn::lib
