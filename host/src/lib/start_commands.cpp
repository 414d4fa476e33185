/*
 * Holds the bodies of commands the page can call: back-end status, theme hint, logs folder,
 * library scope, window width and focus. Most return JSON, with null for plain success, and pass a
 * failure on as a message. The status commands read the shared back-end record under its mutex.
 * The width command measures the window, has the new span planned, applies it and measures again,
 * so that its answer reflects what really happened.
 */
#include "lib/start_commands.hpp"

#include <chrono>
#include <mutex>
#include <thread>

#include "api_process/logs_dir.hpp"
#include "api_process/record.hpp"
#include "framework/plugins/fs/fs_plugin.hpp"
#include "framework/plugins/fs/fs_scope.hpp"
#include "lib/bring_to_front.hpp"
#include "lib/library_root.hpp"
#include "lib/theme_hint.hpp"
#include "platform/input.hpp"
#include "platform/launcher.hpp"
#include "platform/platform.hpp"
#include "text/trim.hpp"

namespace lirn::lib {

std::string state_not_managed(std::string_view cmd) {
    return "state not managed for field `guard` on command `" + std::string(cmd) +
           "`. You must call `.manage()` before using this command";
}

fw::Result<fw::Json> api_startup_status(const fw::App& app, std::string_view cmd) {
    auto guard = app.state<api_process::ApiProcessGuard>();
    if (!guard) {
        return std::unexpected(state_not_managed(cmd));
    }
    // Held until the function returns, so phase and error describe the same moment of the record.
    std::lock_guard lock(guard->mutex);
    const auto status = api_process::read_api_status(guard->record);
    fw::Json json = fw::Json::object();
    json["phase"] = status.phase;
    // The key is present even without an error, as null, so the page finds the same two fields
    // each time.
    json["error"] = status.error ? fw::Json(*status.error) : fw::Json(nullptr);
    return json;
}

fw::Result<fw::Json> api_startup_error(const fw::App& app, std::string_view cmd) {
    auto guard = app.state<api_process::ApiProcessGuard>();
    if (!guard)
        return std::unexpected(state_not_managed(cmd));
    std::lock_guard lock(guard->mutex);
    const auto error = api_process::read_api_error(guard->record);
    return error ? fw::Json(*error) : fw::Json(nullptr);
}

fw::Result<fw::Json> persist_startup_theme_hint(const fw::App& app, std::string_view theme) {
    // The argument is checked before the folder is looked up, so an invalid theme leaves the
    // stored hint untouched.
    auto parsed = theme_hint_argument(theme);
    if (!parsed)
        return std::unexpected(parsed.error());
    auto folder = app.local_data_dir();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto written = write_theme_hint(*folder, *parsed); !written) {
        return std::unexpected(written.error());
    }
    return fw::Json(nullptr);
}

std::string file_uri(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type matters: a byte from 0x80 up could be negative as plain char, and c >> 4
    // would then index before the hex table.
    for (unsigned char c : path.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    return uri;
}

fw::Result<fw::Json> open_logs_dir(const fw::App& app) {
    auto folder = api_process::app_logs_dir();
    std::error_code ec;
    // The folder may not exist before the first log; one that already exists is no error.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return std::unexpected(ec.message());
    // The opener needs an absolute location; a relative logs folder is taken from the current one.
    const auto absolute = std::filesystem::absolute(folder, ec);
    if (ec)
        return std::unexpected(ec.message());
    if (auto opened = app.platform().launcher().open_uri(file_uri(absolute)); !opened) {
        return std::unexpected(opened.error());
    }
    return fw::Json(nullptr);
}

fw::Result<fw::Json> library_sync_fs_scope(const fw::App& app, std::string_view path) {
    const std::string_view folder = text::trim_whitespace(path);
    // A blank path means no library is chosen: it succeeds and leaves the scope unchanged.
    if (folder.empty())
        return fw::Json(nullptr);
    auto* fs = app.plugin_as<fw::plugins::FsPlugin>("fs");
    if (fs == nullptr)
        return std::unexpected(std::string("the file-system plugin is not added"));
    // Judged where its links lead, as the scope will check every path below it.
    const auto library = fw::fs_scope::normalise(folder);
    std::optional<std::filesystem::path> home;
    // An unknown home folder is not an error here; the rule is then applied without one.
    if (auto dir = app.path().home_dir()) {
        if (auto normalised = fw::fs_scope::normalise(dir->string()))
            home = std::move(*normalised);
    }
    // A path that cannot be normalised gets the same refusal as a forbidden one. The test of
    // library comes first because the next operand dereferences it.
    if (!library || !library_folder_allowed(*library, home))
        return std::unexpected(std::string(kLibraryFolderRefused));
    // The scope is given the normalised path that was just judged, not the text from the page, so
    // a link in that text cannot make the two differ.
    if (auto allowed = fs->allow_directory(*library, true); !allowed) {
        return std::unexpected(allowed.error());
    }
    return fw::Json(nullptr);
}

fw::Result<WidthAdjustResult> notebook_adjust_width_by(const fw::WebviewWindow& window,
                                                       std::int32_t delta_logical) {
    // A zero delta only measures: before and after are the same width, applied is 0, and the
    // minimum width is not enforced.
    if (delta_logical == 0) {
        auto scale = window.scale_factor();
        if (!scale)
            return std::unexpected(scale.error());
        auto outer = window.outer_size();
        if (!outer)
            return std::unexpected(outer.error());
        const double usable = *scale > 0 ? *scale : 1.0;
        return width_adjust_result(outer->width, outer->width, usable);
    }
    auto state = window.state();
    if (!state)
        return std::unexpected(std::string("GetWindowRect failed"));
    const double scale = state->scale_factor > 0 ? state->scale_factor : 1.0;
    const int width = state->outer_size.width;
    // A maximised window is left as it is and reported as unchanged, whatever the delta.
    if (state->maximized) {
        return width_adjust_result(width, width, scale);
    }
    std::optional<Span> work_area;
    // Without a known monitor the plan has no work area, so the left edge stays and only the width
    // changes.
    if (auto monitor = window.current_monitor(); monitor && *monitor) {
        const auto& area = (*monitor)->work_area;
        work_area = Span{area.position.x, area.size.width};
    }
    const Span planned =
        plan_width_adjust(Span{state->outer_position.x, width}, delta_logical, scale, work_area);
    // The platform sizes the inner area; the frame's own width stays what it is.
    const std::int64_t frame = std::int64_t(width) - state->inner_size.width;
    // With an outer width of 816 and an inner one of 800 the frame takes 16, so a planned outer
    // width of 1016 asks for 1000. The floor of 1 keeps the inner width positive.
    const auto inner_width = static_cast<int>(std::max<std::int64_t>(1, planned.width - frame));
    // Moving comes before resizing, so a window that grows near the right edge has its room first.
    // The top edge is passed back unchanged.
    if (planned.left != state->outer_position.x) {
        if (!window.set_position({static_cast<int>(planned.left), state->outer_position.y})) {
            return std::unexpected(std::string("SetWindowPos failed"));
        }
    }
    if (!window.set_size({inner_width, state->inner_size.height})) {
        return std::unexpected(std::string("SetWindowPos failed"));
    }
    // The window system applies a resize asynchronously: wait (bounded) until the window reports
    // a width other than the old one.
    auto after = window.outer_size();
    const auto deadline = std::chrono::steady_clock::now() + kResizePatience;
    // Ends on a changed width, a failed measurement or the deadline, and is skipped when the plan
    // keeps the old width, since no change would ever show. Running out of time is not an error:
    // the old width is then reported, with 0 applied.
    while (after && planned.width != width && after->width == width &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = window.outer_size();
    }
    if (!after) {
        return std::unexpected(std::string("GetWindowRect after resize failed"));
    }
    // Uses the measured width rather than the planned one, as the window system may grant a
    // different size.
    return width_adjust_result(width, after->width, scale);
}

// These key names are what the page reads, so renaming a struct field must not change them.
fw::Json width_adjust_json(const WidthAdjustResult& result) {
    fw::Json json = fw::Json::object();
    json["appliedLogical"] = result.applied_logical;
    json["beforeOuterLogical"] = result.before_outer_logical;
    json["afterOuterLogical"] = result.after_outer_logical;
    return json;
}

fw::Result<fw::Json> focus_main_window(const fw::App& app) {
    if (auto brought = bring_main_window_to_front(app); !brought) {
        return std::unexpected(brought.error());
    }
    return fw::Json(nullptr);
}

// Asks the platform anew at each call; nothing is remembered between calls.
bool primary_mouse_down(const fw::App& app) {
    return app.platform().input().button_down(plat::MouseButton::left);
}

}  // namespace lirn::lib
