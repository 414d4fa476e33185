/*
 * Sends commands as a page would and checks both the JSON reply and what the command changed: a
 * window, a file, the file scope or the launcher. The fixture gives every test its own harness,
 * whose call posts the message, steps the loop until the answer is there and returns its text,
 * which ok or error_of then unwraps. A window with the calling label has to be open first, since
 * call has no page to post from otherwise. The dispatch table and the library folder rule are also
 * tested directly, without going through call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "api_process/record.hpp"
#include "framework/invoke_args.hpp"
#include "framework/plugins/fs/fs_plugin.hpp"
#include "lib/dispatcher.hpp"
#include "lib/library_root.hpp"
#include "lib/start_commands.hpp"
#include "lib/tests/lib_harness.hpp"

namespace lirn::lib {
namespace {

using ::testing::HasSubstr;
using testing::LibHarness;

// A refused reply is recorded as a failure here, and the test goes on with null. That matters for
// commands that answer null: comparing the value with nullptr alone could not tell success from
// refusal.
fw::Json ok(const std::string& reply) {
    const auto r = fw::Json::parse(reply);
    EXPECT_TRUE(r.value("ok", false)) << reply;
    return r.value("value", fw::Json());
}

// The default for a missing "ok" is true here, the reverse of the helper above, so a reply without
// that key fails in both.
std::string error_of(const std::string& reply) {
    const auto r = fw::Json::parse(reply);
    EXPECT_FALSE(r.value("ok", true)) << reply;
    return r.value("error", std::string());
}

TEST(DispatcherTest, ExactNamesMainThreadAndAsyncCommands) {
    CommandTable table;
    table.main_thread("echo", [](fw::Invocation& inv) -> fw::Result<fw::Json> {
        auto text = fw::args::string(inv.args, inv.cmd, "text");
        if (!text)
            return std::unexpected(text.error());
        return fw::Json(*text);
    });
    table.async("later", [](fw::Invocation inv) { inv.responder.resolve(42); });
    LibHarness h;
    h.open("main");
    std::string reply;
    // Returns whether the table knew the name, which is separate from the outcome: a known command
    // with bad arguments still returns true and puts its error in reply. The responder writes to
    // reply by reference, so each answer replaces the last.
    const auto invoke = [&](std::string cmd, fw::Json args) {
        fw::Invocation inv{cmd, std::move(args), *h.app.get_webview_window("main"),
                           fw::Responder(cmd, [&](std::string r) { reply = std::move(r); })};
        return table.dispatch(inv);
    };
    EXPECT_TRUE(invoke("echo", {{"text", "你好"}}));
    EXPECT_EQ(ok(reply), "你好");
    EXPECT_TRUE(invoke("echo", fw::Json::object()));
    EXPECT_EQ(error_of(reply),
              "invalid args `text` for command `echo`: command echo missing required key text");
    // Near misses in case, length and trailing space: the lookup must neither fold, trim nor match
    // by prefix.
    for (const char* other : {"Echo", "ech", "echo ", "laterx"}) {
        EXPECT_FALSE(invoke(other, fw::Json::object())) << other;
    }
    // Still holds the error from echo; without clearing it the wait below would end at once on the
    // old text.
    reply.clear();
    EXPECT_TRUE(invoke("later", fw::Json::object()));
    EXPECT_TRUE(h.step_until([&] { return !reply.empty(); }));
    EXPECT_EQ(ok(reply), 42);
    // Pins the size of the real command table, so adding or removing a host command means changing
    // this number too.
    EXPECT_EQ(host_commands().size(), 20u);
}

class CommandsTest : public ::testing::Test {
  protected:
    LibHarness h_;
};

TEST_F(CommandsTest, NotebookWidthThroughTheWindow) {
    // Set before the window is built. From here on sizes and positions are physical pixels, while
    // the command's delta and answer are logical ones, 1.5 physical pixels each.
    h_.windows().set_scale_factor(1.5);
    auto notebook = fw::WebviewWindowBuilder(h_.app, "notebook-6162").decorations(false).build();
    ASSERT_TRUE(notebook);
    ASSERT_TRUE(notebook->set_position({100, 50}));
    ASSERT_TRUE(notebook->set_size({1000, 800}));
    const auto width = [&] { return notebook->outer_size()->width; };

    // The delta has to be an integer: a fraction is refused while the arguments are read, before
    // the window is touched.
    EXPECT_THAT(
        error_of(h_.call("notebook-6162", "notebook_adjust_width_by", {{"deltaLogical", 12.5}})),
        HasSubstr("invalid args `deltaLogical` for command `notebook_adjust_width_by`"));
    EXPECT_EQ(width(), 1000);

    // 320 logical pixels are 480 physical, so 1000 becomes 1480. The answer rounds each width by
    // itself: 1000 / 1.5 = 666.7 gives 667 and 1480 / 1.5 = 986.7 gives 987.
    EXPECT_EQ(
        ok(h_.call("notebook-6162", "notebook_adjust_width_by", {{"deltaLogical", 320}})),
        (fw::Json{
            {"appliedLogical", 320}, {"beforeOuterLogical", 667}, {"afterOuterLogical", 987}}));
    EXPECT_EQ(width(), 1480);
    EXPECT_EQ(notebook->outer_position()->y, 50);
    EXPECT_EQ(
        ok(h_.call("notebook-6162", "notebook_adjust_width_by", {{"deltaLogical", 0}})),
        (fw::Json{{"appliedLogical", 0}, {"beforeOuterLogical", 987}, {"afterOuterLogical", 987}}));

    // Near the right edge of the 1920-pixel work area: moved left so the right edges meet.
    ASSERT_TRUE(notebook->set_position({1500, 50}));
    // 100 logical pixels add 150 to 1480, giving 1630. From x = 1500 the right edge would lie at
    // 3130, so x becomes 1920 - 1630 = 290.
    ok(h_.call("notebook-6162", "notebook_adjust_width_by", {{"deltaLogical", 100}}));
    EXPECT_EQ(width(), 1630);
    EXPECT_EQ(notebook->outer_position()->x, 1920 - 1630);

    // Narrowing stops at 720 logical pixels; a maximised window stays as it is.
    ok(h_.call("notebook-6162", "notebook_adjust_width_by", {{"deltaLogical", -5000}}));
    // The minimum is scaled like the delta: 720 * 1.5 = 1080.
    EXPECT_EQ(width(), 1080);
    ASSERT_TRUE(notebook->maximize());
    const auto maximised =
        ok(h_.call("notebook-6162", "notebook_adjust_width_by", {{"deltaLogical", 300}}));
    EXPECT_EQ(maximised["appliedLogical"], 0);
    EXPECT_EQ(maximised["beforeOuterLogical"], maximised["afterOuterLogical"]);
    EXPECT_TRUE(*notebook->is_maximized());
}

TEST_F(CommandsTest, ThemeHintIsWrittenOnlyForLightOrDark) {
    h_.open("main");
    const auto file = h_.root / "data" / "com.brindel.lirn" / "ui-theme-effective.txt";
    // The hint is trimmed but its case is kept: " Dark " is refused, and the error quotes the
    // trimmed text.
    EXPECT_EQ(error_of(h_.call("main", "persist_startup_theme_hint", {{"theme", " Dark "}})),
              "invalid startup theme hint: Dark");
    EXPECT_EQ(error_of(h_.call("main", "persist_startup_theme_hint", {{"theme", "system"}})),
              "invalid startup theme hint: system");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ok(h_.call("main", "persist_startup_theme_hint", {{"theme", " dark "}})), nullptr);
    // Reads the whole file, so padding or a line end after the word would fail the comparison.
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "dark");
}

TEST_F(CommandsTest, StartStatusReadsTheRecord) {
    h_.open("main");
    // Before the set-up has managed the record (never so once it has run).
    for (const char* cmd : {"api_startup_status", "api_startup_error"}) {
        EXPECT_EQ(error_of(h_.call("main", cmd)), state_not_managed(cmd));
    }
    EXPECT_EQ(state_not_managed("api_startup_status"),
              "state not managed for field `guard` on command `api_startup_status`. You must "
              "call `.manage()` before using this command");
    // The test keeps a share of the record it hands to the application, so later changes to it
    // show in the next command without managing it again.
    auto guard = std::make_shared<api_process::ApiProcessGuard>();
    h_.app.manage(guard);
    EXPECT_EQ(ok(h_.call("main", "api_startup_status")),
              (fw::Json{{"phase", "starting"}, {"error", nullptr}}));
    EXPECT_EQ(ok(h_.call("main", "api_startup_error")), nullptr);
    {
        // The block ends the lock before the next command reads the record.
        std::lock_guard lock(guard->mutex);
        guard->record.phase = api_process::ApiPhase::Error;
        guard->record.error_text = "Lirn API 在 30 秒内未就绪（127.0.0.1:8765/api/health）";
    }
    const auto status = ok(h_.call("main", "api_startup_status"));
    EXPECT_EQ(status["phase"], "error");
    EXPECT_EQ(status["error"], *guard->record.error_text);
    EXPECT_EQ(ok(h_.call("main", "api_startup_error")), status["error"]);
}

TEST_F(CommandsTest, LibraryFolderJoinsTheFileScope) {
    h_.open("main");
    auto* fs = h_.app.plugin_as<fw::plugins::FsPlugin>("fs");
    const auto before = fs->scope().allowed_patterns();
    // The ideographic space U+3000 is trimmed like an ordinary one. A path that is blank after
    // trimming succeeds with null and adds no pattern.
    EXPECT_EQ(ok(h_.call("main", "library_sync_fs_scope", {{"path", " \u3000 "}})), nullptr);
    EXPECT_EQ(fs->scope().allowed_patterns(), before);
    // This folder is never created: a library may be allowed before it exists.
    const auto library = h_.root / "资料库";
    EXPECT_EQ(
        ok(h_.call("main", "library_sync_fs_scope", {{"path", " " + library.string() + "\u3000"}})),
        nullptr);
    EXPECT_TRUE(fs->scope().check((library / "笔记" / "a.md").string()));
    // A relative path and the root are refused, the root also when it only appears after trimming.
    for (const char* refused : {"relative/lib", "/", " / "}) {
        EXPECT_EQ(error_of(h_.call("main", "library_sync_fs_scope", {{"path", refused}})),
                  kLibraryFolderRefused)
            << refused;
    }
    // A refusal takes nothing back: the folder allowed earlier stays in the scope.
    EXPECT_TRUE(fs->scope().check((library / "x").string()));
    EXPECT_FALSE(fs->scope().check("/etc/passwd"));
}

TEST_F(CommandsTest, PrivateAndSystemFoldersNeverBecomeTheLibrary) {
    h_.open("main");
    auto* fs = h_.app.plugin_as<fw::plugins::FsPlugin>("fs");
    const auto home = h_.root / "home";
    // Real folders and links are needed, because the rule judges a path by where it leads and not
    // by its spelling.
    std::filesystem::create_directories(home / ".ssh");
    std::filesystem::create_directories(home / "Documents" / "资料库");
    std::filesystem::create_symlink("/etc", home / "Documents" / "etc-link");
    std::filesystem::create_symlink(home / ".ssh", home / "Documents" / "keys");
    std::filesystem::create_symlink(home / "Documents" / "资料库", home / "资料库-link");
    const auto before = fs->scope().allowed_patterns();
    // Covers the home folder in several spellings, a folder that contains it, hidden folders at
    // any depth of the path, links to refused places, and system trees. The path with
    // "/Documents/.." comes back to the home folder itself.
    const std::string refused[] = {
        home.string(),
        home.string() + "/",
        home.string() + "/Documents/..",
        h_.root.string(),  // holds the home folder
        (home / ".ssh").string(),
        (home / "Documents" / ".git" / "lib").string(),
        (home / "Documents" / "etc-link").string(),  // links count as where they lead
        (home / "Documents" / "keys").string(),
        "/etc",
        "/proc/self",
        "/sys",
        "/dev/shm",
        "/run/user",
        "/boot",
        "/usr/share/doc",
        "/var/lib",
        "/bin",
        "/sbin",
        "/lib",
        "/lib64",
        "/tmp/.hidden/lib",
    };
    for (const auto& path : refused) {
        EXPECT_EQ(error_of(h_.call("main", "library_sync_fs_scope", {{"path", path}})),
                  kLibraryFolderRefused)
            << path;
    }
    // Comparing the whole pattern list catches a refusal that reports its error but has already
    // widened the scope.
    EXPECT_EQ(fs->scope().allowed_patterns(), before);
    EXPECT_FALSE(fs->scope().check((home / ".ssh" / "id_ed25519").string()));
    EXPECT_FALSE(fs->scope().check("/proc/self/environ"));

    // A document folder, also reached through a link, and one outside the home folder.
    for (const auto& path : {home / "资料库-link", h_.root / "共享资料"}) {
        EXPECT_EQ(ok(h_.call("main", "library_sync_fs_scope", {{"path", path.string()}})), nullptr)
            << path;
    }
    // The link was passed in, yet the check names its target: the resolved folder is the one that
    // was allowed.
    EXPECT_TRUE(fs->scope().check((home / "Documents" / "资料库" / "a.md").string()));
    EXPECT_TRUE(fs->scope().check((h_.root / "共享资料" / "a.md").string()));
}

TEST(LibraryFolderTest, AHomeBelowASystemTreeStillHoldsLibraries) {
    const std::filesystem::path home = "/var/home/me";
    // The home folder lies below /var, which is refused elsewhere, as /var/lib shows. Being inside
    // the home folder lifts that rule, but the home itself, its parent and hidden folders in it
    // stay refused.
    EXPECT_TRUE(library_folder_allowed("/var/home/me/Documents", home));
    EXPECT_FALSE(library_folder_allowed("/var/home/me/.local/share", home));
    EXPECT_FALSE(library_folder_allowed("/var/home", home));
    EXPECT_FALSE(library_folder_allowed("/var/lib", home));
    EXPECT_FALSE(library_folder_allowed("/var/home/me", home));
    // Without a known home folder the other rules still hold.
    EXPECT_TRUE(library_folder_allowed("/srv/资料", std::nullopt));
    EXPECT_FALSE(library_folder_allowed("/etc/x", std::nullopt));
}

TEST_F(CommandsTest, FocusMainWindowBringsItBack) {
    h_.open("doc-center");
    // The harness configures main without creating it, so it does not exist until the test opens
    // it.
    EXPECT_EQ(error_of(h_.call("doc-center", "focus_main_window")), "main window not found");
    auto main = h_.open("main");
    // Minimised and hidden are separate states; setting both makes the command undo each before it
    // can focus the window.
    ASSERT_TRUE(main.minimize());
    ASSERT_TRUE(main.hide());
    EXPECT_EQ(ok(h_.call("doc-center", "focus_main_window")), nullptr);
    EXPECT_FALSE(*main.is_minimized());
    EXPECT_TRUE(*main.is_visible());
    EXPECT_TRUE(*main.is_focused());
}

TEST_F(CommandsTest, LogsFolderIsCreatedAndOpened) {
    h_.open("main");
    ::setenv("APPDATA", (h_.root / "roaming dir").c_str(), 1);
    // APPDATA is set in the process environment, not in the harness's own map, and removed right
    // after the call so that later tests do not inherit it. The space in the folder name makes the
    // percent-encoding visible in the opened URI.
    EXPECT_EQ(ok(h_.call("main", "open_logs_dir")), nullptr);
    ::unsetenv("APPDATA");
    EXPECT_TRUE(std::filesystem::is_directory(h_.root / "roaming dir" / "Brindel" / "logs"));
    const auto opened = h_.platform->launcher().opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], file_uri(h_.root / "roaming dir" / "Brindel" / "logs"));
    EXPECT_THAT(opened[0], HasSubstr("/roaming%20dir/Brindel/logs"));
}

TEST_F(CommandsTest, PrimaryMouseButton) {
    h_.open("main");
    auto& input = h_.platform->input();
    // The button state is read on each call: the second call sees the press without any event
    // going to the window.
    EXPECT_EQ(ok(h_.call("main", "primary_mouse_down")), false);
    input.set_button(plat::MouseButton::left, true);
    EXPECT_EQ(ok(h_.call("main", "primary_mouse_down")), true);
}

}  // namespace
}  // namespace lirn::lib
