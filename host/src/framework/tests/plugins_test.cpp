/*
 * Drives framework plugins on the fake platform and compares what a page or the host gets back.
 * Most commands go through the bridge with the window's token; the plugin then acts on a fake
 * service or, for the file plugin, on real files in a temporary folder. Replies and events arrive
 * when the fake loop is stepped, so a test steps the loop between causing something and checking
 * it. Dialog tests post their message by hand, because the answer has to come between the request
 * and the reply. The single instance and child process tests talk to the plugin or platform
 * directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "framework/plugins/child_process/child_process_plugin.hpp"
#include "framework/plugins/clipboard/clipboard_plugin.hpp"
#include "framework/plugins/dialog/dialog_plugin.hpp"
#include "framework/plugins/fs/fs_plugin.hpp"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.hpp"
#include "framework/plugins/global_shortcut/shortcut_parse.hpp"
#include "framework/plugins/notification/notification_plugin.hpp"
#include "framework/plugins/single_instance/single_instance_plugin.hpp"
#include "framework/tests/plugin_harness.hpp"
#include "platform/fake/child_processes.hpp"
#include "platform/fake/clipboard.hpp"
#include "platform/fake/dialogs.hpp"
#include "platform/fake/global_shortcuts.hpp"
#include "platform/fake/notifications.hpp"
#include "platform/fake/single_instance.hpp"
#include "text/base64.hpp"

namespace fw::plugins {
namespace {

using fw::testing::error_of;
using fw::testing::ok;
using fw::testing::PluginHarness;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The vector is filled by push_back because a braced list would have to copy its elements, and a
// unique_ptr can't be copied.
std::vector<std::unique_ptr<Plugin>> just(std::unique_ptr<Plugin> p) {
    std::vector<std::unique_ptr<Plugin>> v;
    v.push_back(std::move(p));
    return v;
}

// Picks the payloads out of everything delivered to the page since it opened. Reading doesn't use
// the events up, so counts add up over a test: a second look after one more event gives one more
// entry.
std::vector<Json> events_named(PluginHarness& h, const std::string& label, std::string_view name) {
    std::vector<Json> out;
    for (auto& e : h.delivered(label)) {
        if (e.value("event", "") == name)
            out.push_back(e["payload"]);
    }
    return out;
}

// Checks parsing without any plugin or window: accepted texts give a modifier mask and a key name,
// the others an error.
TEST(ShortcutParseTest, TextsAndTheirKeys) {
    using plat::Hotkey;
    namespace m = plat::modifier;
    // An empty `hotkey` marks a text that has to be refused.
    struct Case {
        const char* text;
        std::optional<Hotkey> hotkey;
    };
    // Case and blanks around the plus signs don't matter: "ctrl + alt + space" becomes control |
    // alt with the key "Space". Key codes are shortened, so "KeyQ" gives "Q" and "Digit1" gives
    // "1". A text needs exactly one key, placed last: "Ctrl+Shift" has none, "A+B" has two, and
    // "A+Ctrl" has its modifier after the key.
    const Case cases[] = {
        {"F2", Hotkey{0, "F2"}},
        {"CommandOrControl+Shift+A", Hotkey{m::control | m::shift, "A"}},
        {"ctrl + alt + space", Hotkey{m::control | m::alt, "Space"}},
        {"Super+KeyQ", Hotkey{m::super, "Q"}},
        {"Shift+Digit1", Hotkey{m::shift, "1"}},
        {"Alt+PrintScreen", Hotkey{m::alt, "PrintScreen"}},
        {"", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl+Shift", std::nullopt},
        {"A+B", std::nullopt},
        {"F25", std::nullopt},
        {"Hyper+A", std::nullopt},
        {"A+Ctrl", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = shortcuts::parse_shortcut(c.text);
        if (c.hotkey) {
            // ASSERT ends the test here on a refusal, so the next line doesn't read a value that
            // isn't there.
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
            EXPECT_EQ(*parsed, *c.hotkey) << c.text;
        } else {
            EXPECT_FALSE(parsed) << c.text;
        }
    }
    // The message quotes the whole text as given and then names the part that failed.
    EXPECT_EQ(shortcuts::parse_shortcut("Ctrl+Nope").error(),
              "invalid shortcut `Ctrl+Nope`: unknown key Nope");
}

// Follows one key, F2, from its first registration through a move to another window to its
// release, with a failed call in between that must leave it alone.
TEST(GlobalShortcutPluginTest, PressesReachTheRegisteringWindowAndTakenKeysAreErrors) {
    PluginHarness h(just(make_global_shortcut_plugin()),
                    {"global-shortcut:register", "global-shortcut:unregister",
                     "global-shortcut:is_registered", "event:listen"});
    h.open_window("main");
    h.open_window("doc-center");
    // Both windows listen, so the empty list for doc-center further down shows that the event went
    // to one window, not that the other had failed to subscribe.
    for (const char* label : {"main", "doc-center"}) {
        ok(h.call(label, "event:listen", {{"event", "lirn://global-shortcut"}}));
    }
    auto& keys = h.platform->global_shortcuts();

    ok(h.call("main", "global-shortcut:register", {{"shortcuts", {"F2"}}}));
    // Registered as "F2" and looked up as "f2": keys are compared after parsing, not by their
    // text.
    EXPECT_EQ(ok(h.call("main", "global-shortcut:is_registered", {{"shortcut", "f2"}})), true);
    // `press` answers whether the key was grabbed, so a failed registration shows up here and not
    // later as missing events.
    ASSERT_TRUE(keys.press({0, "F2"}));
    h.loop().step();
    const auto events = events_named(h, "main", "lirn://global-shortcut");
    // One press on the fake gives two events, in the order Pressed, Released.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["shortcut"], "F2");
    EXPECT_EQ(events[0]["state"], "Pressed");
    EXPECT_EQ(events[1]["state"], "Released");
    EXPECT_TRUE(events_named(h, "doc-center", "lirn://global-shortcut").empty());

    // A key held by another program: an error, and nothing of the call is kept.
    keys.take_elsewhere({plat::modifier::control, "B"});
    EXPECT_THAT(
        error_of(h.call("main", "global-shortcut:register", {{"shortcuts", {"F3", "Ctrl+B"}}})),
        HasSubstr("already taken by another program"));
    // F3 was free and stood before the taken key in the list, so it must be given back, or not
    // grabbed at all, when Ctrl+B fails.
    EXPECT_EQ(ok(h.call("main", "global-shortcut:is_registered", {{"shortcut", "F3"}})), false);
    // The one grab left is F2 from the first call; the failed call must not drop it either.
    EXPECT_EQ(keys.grabs().size(), 1u);
    EXPECT_THAT(error_of(h.call("main", "global-shortcut:register", {{"shortcuts", {"Ctrl+?"}}})),
                HasSubstr("invalid shortcut `Ctrl+?`"));

    // Registering a key this process already holds moves it to the caller.
    ok(h.call("doc-center", "global-shortcut:register", {{"shortcuts", {"f2"}}}));
    keys.press({0, "F2"});
    h.loop().step();
    // This is the first event doc-center has received, hence `front`. Its text is the new owner's
    // own spelling, "f2", not the "F2" that main used.
    EXPECT_EQ(events_named(h, "doc-center", "lirn://global-shortcut").front()["shortcut"], "f2");

    // The key is released although doc-center was the last to register it: unregistering goes by
    // the key, not by the window that holds it.
    ok(h.call("main", "global-shortcut:unregister", {{"shortcuts", {"F2"}}}));
    EXPECT_TRUE(keys.grabs().empty());
    EXPECT_FALSE(keys.press({0, "F2"}));
}

// Traces a notification out to the platform and its action back to the page, including what the
// plugin must remember in between: the action type, the page's id and the extra data.
TEST(NotificationPluginTest, ActionsComeBackToMain) {
    PluginHarness h(
        just(make_notification_plugin()),
        {"notification:notify", "notification:register_action_types",
         "notification:is_permission_granted", "notification:request_permission", "event:listen"});
    h.open_window("main");
    ok(h.call("main", "event:listen", {{"event", "lirn://notification-action"}}));
    EXPECT_EQ(ok(h.call("main", "notification:is_permission_granted")), true);
    EXPECT_EQ(ok(h.call("main", "notification:request_permission")), "granted");

    // An action type has to be registered before a notification names it; an unknown one is an
    // error and not a notification without buttons.
    EXPECT_EQ(error_of(h.call("main", "notification:notify",
                              {{"options", {{"title", "t"}, {"actionTypeId", "nope"}}}})),
              "unknown notification action type: nope");
    ok(h.call(
        "main", "notification:register_action_types",
        {{"types", {{{"id", "download"}, {"actions", {{{"id", "open"}, {"title", "整理"}}}}}}}}));
    // The id 7 and `extra` are the page's own data. They aren't checked in the shown notification,
    // but must come back unchanged with the action.
    ok(h.call("main", "notification:notify",
              {{"options",
                {{"id", 7},
                 {"title", "检测到新下载文件"},
                 {"body", "a.zip"},
                 {"actionTypeId", "download"},
                 {"extra", {{"path", "/tmp/a.zip"}}}}}}));
    auto& area = h.platform->notifications();
    ASSERT_EQ(area.shown().size(), 1u);
    // This `id` belongs to the platform and is what actions are invoked with. The page's 7 appears
    // again in the event, so the plugin has to map one to the other.
    const auto& [id, spec] = area.shown().front();
    EXPECT_EQ(spec.title, "检测到新下载文件");
    // Application name and desktop entry come from the product name and identifier in the
    // harness's manifest, not from the page.
    EXPECT_EQ(spec.app_name, "Lirn");
    EXPECT_EQ(spec.desktop_entry, "com.brindel.lirn");
    // An action "default" with an empty title is put before the registered ones.
    EXPECT_THAT(spec.actions, ElementsAre(std::pair<std::string, std::string>("default", ""),
                                          std::pair<std::string, std::string>("open", "整理")));
    area.invoke_action(id, "open");
    area.invoke_action(id + 100, "open");  // not ours
    h.loop().step();
    const auto events = events_named(h, "main", "lirn://notification-action");
    // Two actions were invoked and one event arrived: the id with 100 added matches no
    // notification of this plugin and is dropped without an error.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Json{{"actionId", "open"},
                               {"actionTypeId", "download"},
                               {"id", 7},
                               {"extra", {{"path", "/tmp/a.zip"}}}}));

    // Once the notification is gone, a late action reaches nobody.
    area.close(id);
    area.invoke_action(id, "open");
    h.loop().step();
    // Still the one event from before, as `events_named` counts from the opening of the page.
    EXPECT_EQ(events_named(h, "main", "lirn://notification-action").size(), 1u);
}

// The shape of the reply depends on the options and the answer: a list with `multiple`, a plain
// string for a single path, null when nothing was chosen.
TEST(DialogPluginTest, AnswersWithThePathsChosen) {
    PluginHarness h(just(make_dialog_plugin()), {"dialog:open", "dialog:save"});
    auto main = h.open_window("main");
    auto& dialogs = h.platform->dialogs();
    // Posts the message itself because `h.call` would step the loop for up to 100 rounds waiting
    // for a reply, which can't come until the test has answered the dialog. The order is post,
    // check that the dialog is open, answer, step.
    const auto answered = [&](const std::string& cmd, Json options,
                              Result<std::vector<std::string>> paths) {
        auto rec = h.app.runtime()->record_by_label("main");
        const Json body = {{"token", rec->token}, {"cmd", cmd}, {"args", {{"options", options}}}};
        auto slot = h.platform->webviews().post_message(rec->id, body.dump());
        EXPECT_FALSE(slot->has_value());  // waits for the user
        EXPECT_EQ(dialogs.open_count(), 1u);
        // The dialog must be attached to the window whose page asked for it.
        EXPECT_EQ(dialogs.oldest().parent, main.native_id());
        dialogs.answer(std::move(paths));
        // The reply reaches the slot through the loop, so without this step the result would be
        // "no reply".
        h.loop().step();
        return slot->value_or("no reply");
    };
    EXPECT_EQ(ok(answered(
                  "dialog:open",
                  {{"multiple", true}, {"filters", {{{"name", "图片"}, {"extensions", {"png"}}}}}},
                  std::vector<std::string>{"/a.png", "/b.png"})),
              Json({"/a.png", "/b.png"}));
    // Without `multiple` the one path comes back as a string, not as a list of one.
    EXPECT_EQ(ok(answered("dialog:open", {{"directory", true}}, std::vector<std::string>{"/lib"})),
              "/lib");
    // No paths means the user cancelled. That is a successful reply holding null, so a page can
    // tell it from an error.
    EXPECT_EQ(ok(answered("dialog:save", {{"defaultPath", "/x/lirn-snip.png"}},
                          std::vector<std::string>{})),
              nullptr);
    // `h.call` will do here, since bad arguments are refused without a dialog to answer.
    EXPECT_THAT(error_of(h.call("main", "dialog:open", {{"options", {{"filters", "png"}}}})),
                HasSubstr("invalid args `filters` for command `dialog:open`"));
}

// Checks the filters on their way from the page's JSON to the dialog's spec, above all the
// `executable` flag.
TEST(DialogPluginTest, HandsAProgramFilterToTheDialog) {
    PluginHarness h(just(make_dialog_plugin()), {"dialog:open"});
    h.open_window("main");
    auto& dialogs = h.platform->dialogs();
    const Json programs = {
        {"name", "可执行文件"}, {"extensions", {"AppImage", "desktop"}}, {"executable", true}};
    // Has no `executable` key, so the false expected for it below is the default.
    const Json every = {{"name", "所有文件"}, {"extensions", {"*"}}};
    auto rec = h.app.runtime()->record_by_label("main");
    const Json body = {{"token", rec->token},
                       {"cmd", "dialog:open"},
                       {"args", {{"options", {{"filters", {programs, every}}}}}}};
    auto slot = h.platform->webviews().post_message(rec->id, body.dump());
    // Must hold before `oldest` is used, which needs an open dialog.
    ASSERT_EQ(dialogs.open_count(), 1u);
    // Refers to the spec of the dialog that is still open, so everything is read from it before
    // the answer ends that dialog.
    const auto& spec = std::get<plat::OpenDialogSpec>(dialogs.oldest().spec);
    ASSERT_EQ(spec.filters.size(), 2u);
    EXPECT_TRUE(spec.filters[0].executable);
    EXPECT_EQ(spec.filters[0].extensions, (std::vector<std::string>{"AppImage", "desktop"}));
    EXPECT_FALSE(spec.filters[1].executable);
    dialogs.answer(std::vector<std::string>{});
    h.loop().step();
    EXPECT_EQ(ok(slot->value_or("no reply")), nullptr);

    // A text where a boolean belongs is refused, not taken as true. The error names the outer
    // argument `filters`, not the key inside it.
    const Json wrong = {{"name", "x"}, {"extensions", Json::array()}, {"executable", "yes"}};
    EXPECT_THAT(error_of(h.call("main", "dialog:open", {{"options", {{"filters", {wrong}}}}})),
                HasSubstr("invalid args `filters` for command `dialog:open`"));
}

// The image travels as base64 in the JSON and must reach the clipboard as the same bytes.
TEST(ClipboardPluginTest, WritesTheDecodedBytes) {
    PluginHarness h(just(make_clipboard_plugin()), {"clipboard:write_image"});
    h.open_window("main");
    // Seven bytes that don't form a whole image: the write hands them on without needing to decode
    // a picture.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    ok(h.call("main", "clipboard:write_image", {{"image", lirn::text::encode_base64(png)}}));
    auto& clipboard = h.platform->clipboard();
    EXPECT_EQ(clipboard.encoded(), png);
    // Text that isn't base64 is refused as a bad argument.
    EXPECT_THAT(error_of(h.call("main", "clipboard:write_image", {{"image", "%%%="}})),
                HasSubstr("invalid args `image` for command `clipboard:write_image`"));
}

// Gives each test a fresh folder with two halves: `lib`, which the scope allows, and `other`,
// which it doesn't. Files are real, so links, modes and system errors are those of the operating
// system.
class FsPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root_ = std::filesystem::temp_directory_path() / ("lirn-fs-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left after a crash.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "lib");
        std::filesystem::create_directories(root_ / "other");
        // Has to come after the folders are made, because `canonical` fails on a missing path. It
        // resolves links in the temporary folder's own path, so the scope and the paths used by
        // the tests are spelled alike.
        root_ = std::filesystem::canonical(root_);
        FsScope scope;
        scope.allow.push_back({(root_ / "lib" / "**").string()});
        // Every command these tests call through the fixture is granted, so a refusal comes from
        // the path or the arguments and not from a missing grant.
        h_ =
            std::make_unique<PluginHarness>(just(make_fs_plugin()),
                                            std::vector<std::string>{"fs:write_text_file",
                                                                     "fs:read_text_file",
                                                                     "fs:write_file",
                                                                     "fs:read_file",
                                                                     "fs:exists",
                                                                     "fs:stat",
                                                                     "fs:read_dir",
                                                                     "fs:mkdir",
                                                                     "fs:remove",
                                                                     "fs:rename",
                                                                     "fs:open",
                                                                     "fs:read",
                                                                     "fs:write",
                                                                     "fs:seek",
                                                                     "fs:read_text_file_lines",
                                                                     "fs:copy_file",
                                                                     "fs:create",
                                                                     "fs:lstat",
                                                                     "fs:truncate",
                                                                     "fs:read_text_file_lines_next",
                                                                     "resources:close"},
                                            scope);
        h_->open_window("main");
    }
    // The application goes first, so that it is closed before its files are deleted.
    void TearDown() override {
        h_.reset();
        std::filesystem::remove_all(root_);
    }
    // Joins without tidying: "lib/../other/x.md" keeps its "..", which lets tests send such paths
    // to the plugin.
    std::string at(const std::string& rel) { return (root_ / rel).string(); }
    std::string call(const std::string& cmd, Json args) {
        return h_->call("main", cmd, std::move(args));
    }

    std::filesystem::path root_;
    std::unique_ptr<PluginHarness> h_;
};

// Covers writing, appending and reading inside `lib`, refusals outside it, and a scope that grows
// while the application runs.
TEST_F(FsPluginTest, FilesInsideTheScopeOnly) {
    ok(call("fs:write_text_file", {{"path", at("lib/笔记.md")}, {"data", "第一行\n第二行"}}));
    EXPECT_EQ(ok(call("fs:read_text_file", {{"path", at("lib/笔记.md")}})), "第一行\n第二行");
    ok(call("fs:write_text_file",
            {{"path", at("lib/笔记.md")}, {"data", "\n第三行"}, {"options", {{"append", true}}}}));
    const std::string all = "第一行\n第二行\n第三行";
    // `fs:read_file` answers base64 of the raw bytes, so the expected text is encoded from its
    // UTF-8 bytes.
    EXPECT_EQ(ok(call("fs:read_file", {{"path", at("lib/笔记.md")}})),
              lirn::text::encode_base64(std::vector<std::uint8_t>(all.begin(), all.end())));

    // Three ways out of the scope: a plain path beside `lib`, one that starts in `lib` and leaves
    // it by "..", and a relative path, which is refused even though it begins with "lib". The
    // error repeats the path as it was sent.
    for (const auto& outside :
         {at("other/x.md"), at("lib/../other/x.md"), std::string("lib/x.md")}) {
        EXPECT_THAT(error_of(call("fs:write_text_file", {{"path", outside}, {"data", "x"}})),
                    HasSubstr("forbidden path: " + outside));
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "other" / "x.md"));
    EXPECT_THAT(error_of(call("fs:read_dir", {{"path", at("other")}})),
                HasSubstr("forbidden path"));

    // Grown at run time.
    auto* fs = h_->app.plugin_as<FsPlugin>("fs");
    // The plugin is the same instance that answers the page, so the change holds for the very next
    // call.
    ASSERT_TRUE(fs->allow_directory(root_ / "other", true));
    // `deep` doesn't exist, and the system would reject the path as written. The ".." is therefore
    // folded away first, leaving other/x.md.
    ok(call("fs:write_text_file", {{"path", at("other/deep/../x.md")}, {"data", "x"}}));
    EXPECT_TRUE(std::filesystem::exists(root_ / "other" / "x.md"));
}

// Overwriting must look to others like a change of content: same permissions, no stray files
// beside it.
TEST_F(FsPluginTest, ReplacingKeepsTheModeAndRefusesToCreateWhenAsked) {
    ok(call("fs:write_text_file", {{"path", at("lib/a.txt")}, {"data", "old"}}));
    ::chmod(at("lib/a.txt").c_str(), 0600);
    ok(call("fs:write_text_file", {{"path", at("lib/a.txt")}, {"data", "new"}}));
    struct stat st {};
    ::stat(at("lib/a.txt").c_str(), &st);
    // The mask drops the file type and keeps the permission bits. 0600 is narrower than what a new
    // file usually gets, such as 0644, so it shows that the old mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // With `create` false a missing file is an error; just the failure is checked, not its text.
    EXPECT_FALSE(Json::parse(call(
        "fs:write_text_file",
        {{"path", at("lib/missing.txt")}, {"data", "x"}, {"options", {{"create", false}}}}))["ok"]);
    EXPECT_FALSE(std::filesystem::exists(root_ / "lib" / "missing.txt"));
    // Only the file itself is left in the folder (no temporary files).
    EXPECT_EQ(ok(call("fs:read_dir", {{"path", at("lib")}})).size(), 1u);
    EXPECT_THAT(
        error_of(call("fs:write_file", {{"path", at("lib/b.bin")}, {"data", "not base64"}})),
        HasSubstr("invalid args `data`"));
}

// Each path here lies in `lib` by its text, so matching the text against the scope isn't enough:
// where the links lead has to count too.
TEST_F(FsPluginTest, LinksInsideTheScopeNeverCreateOrReachFilesOutsideIt) {
    const auto outside = root_ / "other" / "made.txt";
    // Removes the file after checking, so that one failing case doesn't make the following ones
    // fail as well. Removing a missing file is not an error.
    const auto no_file_outside = [&](const std::string& what) {
        EXPECT_FALSE(std::filesystem::exists(outside)) << what;
        std::filesystem::remove(outside);
    };
    ok(call("fs:write_text_file", {{"path", at("lib/source.txt")}, {"data", "s"}}));

    // A dangling link to a missing file outside: no operation creates that file.
    std::filesystem::create_symlink(outside, root_ / "lib" / "dangling");
    const std::string link = at("lib/dangling");
    // Four commands that may create their target. An ordinary open with creation follows a
    // dangling link and makes the file it points to, which is what each of them must not do.
    const std::vector<std::pair<std::string, Json>> creating = {
        {"fs:write_text_file", {{"path", link}, {"data", "x"}, {"options", {{"append", true}}}}},
        {"fs:open", {{"path", link}, {"options", {{"write", true}, {"create", true}}}}},
        {"fs:create", {{"path", link}}},
        {"fs:copy_file", {{"fromPath", at("lib/source.txt")}, {"toPath", link}}},
    };
    for (const auto& [cmd, args] : creating) {
        // The error names the link as the page gave it, not the place it points to.
        EXPECT_THAT(error_of(call(cmd, args)), HasSubstr("forbidden path: " + link)) << cmd;
        no_file_outside(cmd);
    }
    // Metadata of the link itself is still there to read.
    EXPECT_EQ(ok(call("fs:lstat", {{"path", link}}))["isSymlink"], true);

    // A relative link that a rename turns outward: reached through its new name, refused.
    std::filesystem::create_directories(root_ / "lib" / "a");
    // Seen from lib/a the target is lib/other/made.txt, inside the scope. Once the link sits in
    // `lib`, the same text means other/made.txt beside it, outside. A check made when the link was
    // created or moved would miss this, so it is the later use that must be refused.
    std::filesystem::create_symlink("../other/made.txt", root_ / "lib" / "a" / "rel");
    ok(call("fs:rename", {{"oldPath", at("lib/a/rel")}, {"newPath", at("lib/rel")}}));
    EXPECT_THAT(
        error_of(call("fs:write_text_file",
                      {{"path", at("lib/rel")}, {"data", "x"}, {"options", {{"append", true}}}})),
        HasSubstr("forbidden path"));
    no_file_outside("append through the renamed link");
    // Truncating follows links as well, so it needs the same refusal.
    EXPECT_THAT(error_of(call("fs:truncate", {{"path", at("lib/rel")}})),
                HasSubstr("forbidden path"));

    // ".." inside a link's target.
    std::filesystem::create_directory_symlink("../other", root_ / "lib" / "up");
    // `up` leads from `lib` to `other`, so here a folder in the middle of the path is the link,
    // not its last part.
    EXPECT_THAT(
        error_of(call("fs:write_text_file", {{"path", at("lib/up/made.txt")}, {"data", "x"}})),
        HasSubstr("forbidden path"));
    no_file_outside("write through a link holding ..");

    // Copying a file onto itself is refused instead of emptying it.
    EXPECT_FALSE(Json::parse(call("fs:copy_file", {{"fromPath", at("lib/source.txt")},
                                                   {"toPath", at("lib/source.txt")}}))["ok"]);
    // Opening the target for writing would have cut the file to nothing before it was read; the
    // "s" shows that this didn't happen.
    EXPECT_EQ(ok(call("fs:read_text_file", {{"path", at("lib/source.txt")}})), "s");
}

TEST_F(FsPluginTest, FoldersAreMadeListedAndRemovedBeneathTheScope) {
    // `recursive` makes the missing parents x and y too.
    ok(call("fs:mkdir", {{"path", at("lib/x/y/z")}, {"options", {{"recursive", true}}}}));
    ok(call("fs:write_text_file", {{"path", at("lib/x/y/z/f.txt")}, {"data", "f"}}));
    std::filesystem::create_directory_symlink(root_ / "other", root_ / "lib" / "x" / "out");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the remove below.
    std::ofstream(root_ / "other" / "keep.txt") << "k";
    const auto entries = ok(call("fs:read_dir", {{"path", at("lib/x")}}));
    // The entries are `y` and the link `out`, which is listed although it points outside the
    // scope.
    ASSERT_EQ(entries.size(), 2u);
    // Without `recursive` an existing folder is an error.
    EXPECT_THAT(error_of(call("fs:mkdir", {{"path", at("lib/x")}})), HasSubstr("File exists"));
    // A recursive remove takes the link away, not what it points to.
    ok(call("fs:remove", {{"path", at("lib/x")}, {"options", {{"recursive", true}}}}));
    EXPECT_FALSE(std::filesystem::exists(root_ / "lib" / "x"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "other" / "keep.txt"));
    // Removing something already gone is reported too, not passed over as done.
    EXPECT_THAT(error_of(call("fs:remove", {{"path", at("lib/x")}})),
                HasSubstr("No such file or directory"));
}

// Covers commands that keep state between calls: the page holds a number, `rid`, and the open file
// or reader stays with the host until it is closed.
TEST_F(FsPluginTest, OpenFilesAndLineReaders) {
    const auto rid =
        ok(call("fs:open", {{"path", at("lib/h.bin")},
                            {"options", {{"write", true}, {"read", true}, {"create", true}}}}));
    // The reply counts the decoded bytes, 3, not the 4 characters of their base64 form.
    EXPECT_EQ(
        ok(call("fs:write",
                {{"rid", rid},
                 {"data", lirn::text::encode_base64(std::vector<std::uint8_t>{'a', 'b', 'c'})}})),
        3);
    // Writing left the position at 3, the end of the file, where a read would find nothing. The
    // reply is the new position.
    EXPECT_EQ(ok(call("fs:seek", {{"rid", rid}, {"offset", 1}, {"whence", "Start"}})), 1);
    // Ten bytes are asked for and the two that remain are returned; a short read is not an error.
    EXPECT_EQ(ok(call("fs:read", {{"rid", rid}, {"len", 10}})), "YmM=");  // "bc"
    // Files are closed through the general resource command. After that the number is refused.
    ok(call("resources:close", {{"rid", rid}}));
    EXPECT_THAT(error_of(call("fs:read", {{"rid", rid}, {"len", 1}})), HasSubstr("invalid"));

    // One text with each kind of line end: "\r\n" and "\n" are both stripped, the empty line
    // between two breaks is kept, and the last line counts without a break after it.
    ok(call("fs:write_text_file", {{"path", at("lib/lines.txt")}, {"data", "one\r\ntwo\n\nlast"}}));
    const auto lines = ok(call("fs:read_text_file_lines", {{"path", at("lib/lines.txt")}}));
    std::vector<Json> got;
    // Five calls for four lines: the fifth answers null, which tells the end apart from the empty
    // line, "".
    for (int i = 0; i < 5; ++i)
        got.push_back(ok(call("fs:read_text_file_lines_next", {{"rid", lines}})));
    EXPECT_THAT(got, ElementsAre("one", "two", "", "last", nullptr));
    // At the end the reader is closed: a further call is refused.
    EXPECT_THAT(error_of(call("fs:read_text_file_lines_next", {{"rid", lines}})),
                HasSubstr("invalid"));
}

// Needs both plugins in one application, because a choice in the dialog plugin widens what the
// file plugin accepts. It therefore builds its own harness and uses the fixture for the folders.
TEST_F(FsPluginTest, AFileChosenInADialogIsTheOnlyOneOutsideTheScopeThePageMayTouch) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(make_fs_plugin());
    plugins.push_back(make_dialog_plugin());
    FsScope scope;
    scope.allow.push_back({at("lib/**")});
    PluginHarness h(
        std::move(plugins),
        {"dialog:open", "dialog:save", "fs:write_file", "fs:read_text_file", "fs:read_dir"}, scope);
    h.open_window("main");
    // Runs one dialog to its end with the given paths. The step must come before the file commands
    // that rely on the choice, and `ok` fails the test if the dialog command itself was refused.
    const auto choose = [&](const std::string& cmd, Json options, std::vector<std::string> paths) {
        auto rec = h.app.runtime()->record_by_label("main");
        const Json body = {{"token", rec->token}, {"cmd", cmd}, {"args", {{"options", options}}}};
        auto slot = h.platform->webviews().post_message(rec->id, body.dump());
        h.platform->dialogs().answer(std::move(paths));
        h.loop().step();
        ok(slot->value_or("no reply"));
    };
    std::ofstream(at("other/picked.txt")) << "picked";
    std::ofstream(at("other/sibling.txt")) << "sibling";

    // The file doesn't exist yet when it is chosen; the save dialog's permission is for the path.
    choose("dialog:save", Json::object(), {at("other/snip.png")});
    ok(h.call("main", "fs:write_file", {{"path", at("other/snip.png")}, {"data", "iVBORw=="}}));
    EXPECT_TRUE(std::filesystem::exists(at("other/snip.png")));
    choose("dialog:open", Json::object(), {at("other/picked.txt")});
    EXPECT_EQ(ok(h.call("main", "fs:read_text_file", {{"path", at("other/picked.txt")}})),
              "picked");
    // Neither the folder nor its other files come with the choice, and a folder chosen in the
    // open dialog does not join the scope.
    choose("dialog:open", {{"directory", true}}, {at("other")});
    // `sibling.txt` exists, so the refusal is about the scope and not a missing file.
    EXPECT_THAT(error_of(h.call("main", "fs:read_text_file", {{"path", at("other/sibling.txt")}})),
                HasSubstr("forbidden path"));
    EXPECT_THAT(error_of(h.call("main", "fs:read_dir", {{"path", at("other")}})),
                HasSubstr("forbidden path"));
}

// Looks at both sides of a second start: the running instance that receives the arguments, and the
// new process that gives them away and stops.
TEST(SingleInstancePluginTest, ASecondStartHandsOverAndEndsBeforeOtherPlugins) {
    // The running instance hears later starts on its main thread.
    {
        // Declared before the harness so that it outlives the callback, which holds it by
        // reference.
        std::vector<std::string> heard;
        PluginHarness h(just(make_single_instance_plugin(
                            [&](App& app, std::vector<std::string> args, std::string cwd) {
                                EXPECT_TRUE(app.is_main_thread());
                                heard = args;
                                heard.push_back(cwd);
                            },
                            std::vector<std::string>{"lirn"})),
                        {});
        auto& area = h.platform->single_instance();
        // The name claimed is the manifest's identifier, so that is what decides whether two
        // programs count as the same one.
        EXPECT_EQ(area.claimed_id(), "com.brindel.lirn");
        area.second_start({"lirn", "--x"}, "/home/u");
        // Nothing is heard until the loop runs: the start is queued for the main thread, not
        // handled inside `second_start`.
        EXPECT_TRUE(heard.empty());
        h.loop().step();
        EXPECT_THAT(heard, ElementsAre("lirn", "--x", "/home/u"));
    }
    // A second start: hands over, exits 0, and the plugins after it never initialise.
    {
        // Built by hand, since `PluginHarness` reports a failed build as a test failure and here
        // the build is meant to fail.
        auto platform = plat::fake::make_platform();
        // Must be set before the build, during which the plugin tries to claim the instance.
        platform->single_instance().set_other_instance_running(true);
        std::optional<int> exit_code;
        Builder builder;
        // The exit function is passed in so that the code is recorded and the test process goes
        // on. No handler is needed, as this side receives no starts.
        builder.plugin(make_single_instance_plugin(nullptr, std::vector<std::string>{"lirn", "a"},
                                                   [&](int code) { exit_code = code; }));
        // Comes after the single instance plugin, and that order is what the last check relies on:
        // the platform's call log must hold nothing from the shortcut service.
        builder.plugin(make_global_shortcut_plugin());
        HostManifest manifest;
        manifest.config.identity.identifier = "com.brindel.lirn";
        auto built = builder.build(std::move(manifest), platform);
        EXPECT_FALSE(built);
        // Also fails if the exit function wasn't called, because an empty optional isn't equal to
        // 0.
        EXPECT_EQ(exit_code, 0);
        const auto handed = platform->single_instance().handed_over();
        ASSERT_TRUE(handed);
        EXPECT_THAT(handed->args, ElementsAre("lirn", "a"));
        EXPECT_TRUE(platform->calls().starting_with("global_shortcuts").empty());
    }
}

// Uses the plugin from the host's side: no window is opened and no command granted.
TEST(ChildProcessPluginTest, SidecarsLiveBesideTheExecutable) {
    PluginHarness h(just(make_child_process_plugin()), {});
    // The plugin is looked up under the name "shell", not under that of its class.
    auto* plugin = h.app.plugin_as<ChildProcessPlugin>("shell");
    ASSERT_NE(plugin, nullptr);
    // The folder is the fake platform's; the test passes just the bare program name.
    EXPECT_EQ(plugin->sidecar_path("lirn-api"), std::filesystem::path("/opt/lirn/lirn-api"));
    auto spawned = plugin->spawn({"/opt/lirn/lirn-api", {}, {{"A", "1"}}, {}});
    ASSERT_TRUE(spawned);
    const auto specs = h.platform->child_processes().spawned_specs();
    // Guards the indexing below, and shows that one spawn starts one process.
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].env.front().first, "A");
}

}  // namespace
}  // namespace fw::plugins
