/*
 * Checks the built grant table against a hand-written matrix of windows and keys, in both
 * directions: each listed key is tried from each window, and the table may know no key that the
 * matrix lacks. Refusals are compared by their exact text, which separates a known key that is not
 * granted from a key that does not exist. Further tests cover remote origins, labels that match no
 * window, the initial file scope, and the manifests from which the counts of commands and
 * operations are taken. A new command or operation therefore needs a row here, and a new host
 * command also changes the fixed counts near the end.
 */
#include "manifest/grants.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Windows in the order of the table below: main, notebook-*, doc-center, debug-tools,
// snip-pin-*, snip-overlay, project-mode-*. Each has one or two labels it is tried with.
const std::vector<std::vector<std::string_view>> kWindows = {
    {"main"},
    {"notebook-6162", "notebook-"},
    {"doc-center"},
    {"debug-tools"},
    {"snip-pin-1734412345678", "snip-pin-"},
    {"snip-overlay"},
    {"project-mode-6162", "project-mode-"},
};

// One line of the matrix: keys that share the same set of admitted windows. The position in who is
// the index into kWindows, so "M----O-" admits index 0 (main) and index 5 (snip-overlay) and
// refuses the other five.
struct Row {
    const char* who;  // "MNCDPOW": a letter where the window is admitted, '-' where refused
    std::vector<std::string_view> keys;
};

// Which window may call what: every host command and every framework operation.
const std::vector<Row> kAdmissions = {
    // Host commands.
    {"M------",
     {"api_startup_error", "api_startup_status", "debug_focus_probe", "debug_mouse_capture",
      "focus_main_window", "library_sync_fs_scope", "main_window_drag_cancel",
      "main_window_follow_drag", "main_window_set_custom_drag", "open_logs_dir",
      "persist_startup_theme_hint", "send_download_watch_notification", "snip_overlay_cancel",
      "snip_overlay_start"}},
    {"M-----W", {"primary_mouse_down"}},
    {"M----O-", {"snip_pin_close_all", "snip_pin_set_hidden_for_capture", "snip_pin_show"}},
    {"-N-----", {"notebook_adjust_width_by", "notebook_hold_close"}},
    // Window queries.
    {"MNCDPOW",
     {"window:get_all_windows",
      "window:inner_position",
      "window:outer_position",
      "window:inner_size",
      "window:outer_size",
      "window:current_monitor",
      "window:primary_monitor",
      "window:available_monitors",
      "window:monitor_from_point",
      "window:cursor_position",
      "window:scale_factor",
      "window:title",
      "window:theme",
      "window:is_always_on_top",
      "window:is_closable",
      "window:is_decorated",
      "window:is_enabled",
      "window:is_focused",
      "window:is_fullscreen",
      "window:is_maximizable",
      "window:is_maximized",
      "window:is_minimizable",
      "window:is_minimized",
      "window:is_resizable",
      "window:is_visible",
      "window:activity_name",
      "window:scene_identifier",
      "window:internal_toggle_maximize"}},
    {"MNCDPOW",
     {"window:close", "window:show", "window:set_focus", "window:unminimize",
      "window:set_background_color"}},
    {"MNCDPOW", {"event:emit", "event:listen"}},
    {"MNCDPO-", {"event:emit_to"}},
    {"MNCDP--", {"event:unlisten"}},
    {"MNCDP--",
     {"app:name", "app:version", "app:identifier", "app:framework_version", "app:bundle_type",
      "app:supports_multiple_windows", "app:register_listener", "app:remove_listener"}},
    {"MNCDP--",
     {"image:new",
      "image:from_bytes",
      "image:from_path",
      "image:rgba",
      "image:size",
      "menu:new",
      "menu:append",
      "menu:prepend",
      "menu:insert",
      "menu:remove",
      "menu:remove_at",
      "menu:items",
      "menu:get",
      "menu:popup",
      "menu:create_default",
      "menu:set_as_app_menu",
      "menu:set_as_window_menu",
      "menu:text",
      "menu:set_text",
      "menu:is_enabled",
      "menu:set_enabled",
      "menu:set_accelerator",
      "menu:is_checked",
      "menu:set_checked",
      "menu:set_icon",
      "tray:new",
      "tray:get_by_id",
      "tray:remove_by_id",
      "tray:set_icon",
      "tray:set_menu",
      "tray:set_tooltip",
      "tray:set_title",
      "tray:set_visible",
      "tray:set_temp_dir_path",
      "tray:set_icon_as_template",
      "tray:set_show_menu_on_left_click",
      "path:resolve_directory",
      "path:resolve",
      "path:join",
      "path:normalize",
      "path:dirname",
      "path:basename",
      "path:extname",
      "path:is_absolute",
      "resources:close",
      "webview:get_all_webviews",
      "webview:webview_position",
      "webview:webview_size",
      "webview:internal_toggle_devtools"}},
    {"M-C-POW", {"window:create", "webview:create_webview_window"}},
    {"MN-DPOW", {"window:set_position"}},
    {"MN--POW", {"window:set_size"}},
    {"MNCD--W", {"window:set_theme"}},
    {"M-CD-O-", {"webview:set_webview_background_color"}},
    {"M---POW", {"window:set_always_on_top", "window:set_shadow"}},
    {"M---PO-", {"window:hide"}},
    {"-NCD---", {"window:set_title"}},
    {"M---P-W", {"window:start_dragging"}},
    {"M--D---", {"window:center"}},
    {"-----OW", {"window:set_ignore_cursor_events"}},
    {"-N----W", {"window:set_min_size"}},
    {"MN-----", {"window:unmaximize"}},
    {"M------",
     {"window:maximize", "window:minimize", "window:toggle_maximize", "window:set_decorations"}},
    {"-----O-", {"window:set_fullscreen"}},
    {"------W", {"window:set_max_size"}},
    {"M-C----", {"dialog:open"}},
    {"M-C-P--", {"dialog:save"}},
    {"M---P--", {"fs:open", "fs:write", "fs:write_file", "fs:write_text_file"}},
    {"M------",
     {"fs:exists", "fs:stat", "fs:lstat", "fs:fstat", "fs:read", "fs:seek", "fs:ftruncate",
      "fs:read_dir", "fs:read_file", "fs:read_text_file", "fs:read_text_file_lines",
      "fs:read_text_file_lines_next", "fs:create", "fs:mkdir", "fs:copy_file", "fs:rename",
      "fs:remove", "fs:truncate"}},
    {"----P--", {"clipboard:write_image"}},
    {"M------",
     {"global-shortcut:is_registered", "global-shortcut:register", "global-shortcut:unregister"}},
    {"M------",
     {"notification:is_permission_granted", "notification:request_permission",
      "notification:permission_state", "notification:check_permissions", "notification:notify",
      "notification:show", "notification:batch", "notification:cancel", "notification:get_pending",
      "notification:get_active", "notification:remove_active", "notification:create_channel",
      "notification:delete_channel", "notification:list_channels",
      "notification:register_action_types", "notification:register_listener"}},
    // Known to the framework, granted to nobody.
    {"-------",
     {"window:destroy", "window:start_resize_dragging", "window:set_icon", "window:set_cursor_grab",
      "window:set_cursor_visible", "window:set_cursor_icon", "window:set_cursor_position",
      "window:set_progress_bar", "window:set_skip_taskbar", "clipboard:write_text",
      "clipboard:read_text", "clipboard:write_html", "clipboard:read_image", "log:log",
      "shell:execute", "shell:spawn", "shell:stdin_write", "shell:kill", "shell:open"}},
};

// googletest makes a new fixture object for each test, so every TEST_F here works on a table built
// afresh and can't be influenced by another test.
class Grants : public testing::Test {
  protected:
    const fw::GrantTable table = lirn::manifest::build_grant_table();
};

// Walks rows, keys, windows and labels, and asks the table about each combination as a local page.
// Patterns ending in a star are tried with a normal label and with the bare prefix, such as
// "notebook-", which pins down that the star also matches nothing at all.
TEST_F(Grants, EveryWindowIsAdmittedExactlyWhatTheTableSays) {
    for (const auto& row : kAdmissions) {
        for (const auto key : row.keys) {
            // w indexes kWindows and who together. Each who string must therefore have exactly one
            // character per window, and a window added to kWindows needs a new column in every
            // row.
            for (std::size_t w = 0; w < kWindows.size(); ++w) {
                // Only the dash has a meaning to the code; the letters help the reader. A letter
                // in the wrong column still counts as admitted for the window of that column.
                const bool admitted = row.who[w] != '-';
                for (const auto label : kWindows[w]) {
                    const auto result = table.check(key, label, fw::OriginKind::Local);
                    if (admitted) {
                        EXPECT_TRUE(result.has_value()) << key << " from " << label;
                    } else if (result.has_value()) {
                        // Written as an explicit failure because there is no error text to compare
                        // when the call was admitted.
                        ADD_FAILURE() << key << " from " << label << " is admitted";
                    } else {
                        // A refused key must still be a known one. For "window:destroy" from main
                        // the text is "Command window:destroy not allowed by ACL"; if the table
                        // lost the key, the answer would be the "not found" text and this
                        // comparison would fail, even though the call is refused either way.
                        EXPECT_EQ(result.error(),
                                  "Command " + std::string(key) + " not allowed by ACL");
                    }
                }
            }
        }
    }
}

// Closes the gap left by the matrix test, which tries only the keys it lists. Without this
// comparison, an operation newly added to the manifests could be granted to a window and no test
// would notice.
TEST_F(Grants, TheTableKnowsNoKeyBeyondTheAdmissions) {
    // The views point into string literals of kAdmissions, so they stay valid. A key listed in two
    // rows collapses to one entry here; if those rows disagreed about a window, the matrix test
    // would fail.
    std::set<std::string_view> listed;
    for (const auto& row : kAdmissions) {
        listed.insert(row.keys.begin(), row.keys.end());
    }
    for (const auto& key : table.known_keys()) {
        EXPECT_TRUE(listed.contains(key)) << key << " is known but not in the admissions table";
    }
    // The opposite direction: a row for a key that was renamed or removed must not linger, not
    // even in the row that is granted to nobody.
    for (const auto key : listed) {
        EXPECT_TRUE(table.is_known(key)) << key;
    }
}

TEST_F(Grants, RefusalsOfUnknownCommandsOtherOriginsAndUnknownWindows) {
    // Keys are matched exactly. A trailing space or capital letters turn the real command
    // snip_pin_show into an unknown one, and a known prefix such as "window:" does not help an
    // unknown operation.
    for (const char* key : {"no_such_command", "window:fly", "snip_pin_show ", "SNIP_PIN_SHOW"}) {
        const auto result = table.check(key, "main", fw::OriginKind::Local);
        // Has to stop the test on failure, because reading error() from a result that holds a
        // value is undefined.
        ASSERT_FALSE(result.has_value()) << key;
        EXPECT_EQ(result.error(), "Command " + std::string(key) + " not found");
    }
    // The matrix admits both keys from main when the origin is local, so the remote origin alone
    // is what causes the refusal here.
    EXPECT_FALSE(table.admits("api_startup_status", "main", fw::OriginKind::Remote));
    EXPECT_FALSE(table.admits("window:get_all_windows", "main", fw::OriginKind::Remote));

    // A window whose label matches no pattern may call nothing, not even window queries or
    // event listening.
    for (const char* label : {"settings", "", "Main", "main ", "main-2", "notebook", "doc-center-2",
                              "snip-pin", "xproject-mode-1"}) {
        // The labels are mostly near misses: another case, a trailing space, a suffix after an
        // exact name, a prefix without its dash ("notebook" against "notebook-*"), and text in
        // front of a pattern ("xproject-mode-1"). Each is tried with all known keys, so a pattern
        // that is loosened at either end shows up at once.
        for (const auto& key : table.known_keys()) {
            const auto result = table.check(key, label, fw::OriginKind::Local);
            ASSERT_FALSE(result.has_value()) << key << " from \"" << label << "\"";
            EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
        }
    }
}

TEST(FsScope, StartsWithTheLibraryFolderOnly) {
    const auto scope = lirn::manifest::build_fs_scope();
    // Compares the whole list, so an additional entry fails as well as a changed one. The
    // $DOCUMENT variable is expected unexpanded at this stage.
    EXPECT_EQ(scope.allow, (std::vector<fw::FsScopeEntry>{{"$DOCUMENT/Lirn资料库/**"}}));
    EXPECT_TRUE(scope.deny.empty());
}

TEST(PermissionManifests, HostManifestAllowsEachHostCommandOnce) {
    const auto manifests = lirn::manifest::build_permission_manifests();
    // The manifests are dereferenced below, so the test must end here if they could not be built.
    ASSERT_TRUE(manifests) << manifests.error();
    // There are fewer permissions than commands, 17 against 20, so at least one permission allows
    // several commands. A new host command changes the 20 in this test, and a new permission
    // changes the 17.
    EXPECT_EQ(manifests->host.permissions.size(), 17u);
    // A multiset keeps repeats. Twenty entries in total and twenty distinct ones together prove
    // that no command is allowed by two permissions; a plain set would hide the repeat.
    std::multiset<std::string> allowed;
    for (const auto& permission : manifests->host.permissions) {
        EXPECT_TRUE(permission.deny.empty()) << permission.identifier;
        allowed.insert(permission.allow.begin(), permission.allow.end());
    }
    EXPECT_EQ(allowed.size(), 20u);
    EXPECT_EQ(std::set<std::string>(allowed.begin(), allowed.end()).size(), 20u);
    // Every framework operation has its allow and deny permission in the catalogue.
    std::size_t operations = 0;
    for (const auto& manifest : manifests->framework) {
        for (const auto& permission : manifest.permissions) {
            // Counts allow entries only, so a permission that merely denies adds nothing. An
            // operation allowed by two permissions would count twice and push the sum above the
            // number of known keys, and one without an allow permission would leave the sum short.
            operations += permission.allow.size();
        }
    }
    // The 20 stands for the host commands counted above; the table's known keys are those plus the
    // framework operations.
    EXPECT_EQ(operations + 20, lirn::manifest::build_grant_table().known_keys().size());
}

}  // namespace
