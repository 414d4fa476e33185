// Window creation from a page and the window operations, on the fake platform.
#include <gtest/gtest.h>

#include "framework/detail/runtime.hpp"
#include "framework/tests/fake_app.hpp"

namespace fw {
namespace {

using testing::fake_manifest;
using testing::FakeApp;

// Starts a fake application with one window, `main`, whose page acts as the caller in most of
// these tests.
class WindowOpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Creating windows is granted to `main` alone, while the other commands are granted to
        // `*`, so that a test can also call them from a second window.
        auto manifest = fake_manifest({{"webview:create_webview_window", "main"},
                                       {"event:listen", "*"},
                                       {"window:set_position", "*"},
                                       {"window:set_size", "*"},
                                       {"window:inner_size", "*"},
                                       {"window:get_all_windows", "*"},
                                       {"window:close", "*"},
                                       {"window:is_visible", "*"}});
        // The labels a page may pick for a new window: two patterns and one exact name. The
        // refusal cases below depend on `main`, `snip-*` and `doc-centre` matching none of them.
        manifest.page_window_labels = {"notebook-*", "doc-center", "project-mode-*"};
        // A subset of the patterns above. `notebook-*` is left out on purpose for the process
        // test, which needs one label of each kind.
        manifest.page_windows_in_creator_process = {"project-mode-*"};
        ASSERT_TRUE(f.build(builder, std::move(manifest)));
        ASSERT_TRUE(f.app.start(nullptr));
        f.open("main");
    }
    Builder builder;
    FakeApp f;
};

// Sends one creation request with many options set and reads each back from the spec the fake
// platform received. Most values are chosen to be told apart from a default, for instance false
// for `decorations` and `visible`.
TEST_F(WindowOpsTest, OptionsFromThePageAreApplied) {
    // The watcher is registered before its target window exists: a listener is bound to a label,
    // so it can wait for a window that is still to come.
    auto created = f.call("main", "event:listen",
                          {{"event", "lirn://created"},
                           {"target", {{"kind", "WebviewWindow"}, {"label", "project-mode-61"}}}});
    const Json options = {{"label", "project-mode-61"},
                          {"url", "/project-mode/a?x=1"},
                          {"title", "项目"},
                          {"width", 420},
                          {"height", 640},
                          {"minWidth", 300},
                          {"minHeight", 200},
                          {"maxWidth", 900},
                          {"x", 30},
                          {"y", 40},
                          {"decorations", false},
                          {"transparent", true},
                          {"shadow", false},
                          {"resizable", false},
                          {"visible", false},
                          {"skipTaskbar", true},
                          {"alwaysOnTop", true},
                          {"focus", false},
                          {"theme", "dark"},
                          {"backgroundColor", "#0f1419cc"},
                          {"additionalBrowserArgs", "--ignored"}};
    // The reply carries null as its value, so the page learns of success but gets no handle. An
    // option the platform does not use, such as `additionalBrowserArgs`, must not make the request
    // fail.
    ASSERT_EQ(f.call("main", "webview:create_webview_window", {{"options", options}}),
              (Json{{"ok", true}, {"value", nullptr}}));

    auto rec = f.record("project-mode-61");
    // Fatal, because the lines below dereference the record and then the platform window.
    ASSERT_TRUE(rec);
    const auto* w = f.windows().find(rec->id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->spec.title, "项目");
    EXPECT_EQ(w->spec.width, 420);
    EXPECT_EQ(w->spec.height, 640);
    EXPECT_EQ(w->spec.min_size, (plat::Size{300, 200}));
    // Just `maxWidth` was given, so the width alone is compared; `maxHeight` has no expected value
    // here.
    EXPECT_EQ(w->spec.max_size->width, 900);
    EXPECT_EQ(w->spec.position, (plat::Point{30, 40}));
    EXPECT_FALSE(w->spec.decorations);
    EXPECT_TRUE(w->spec.transparent);
    EXPECT_FALSE(w->spec.shadow);
    EXPECT_FALSE(w->spec.resizable);
    EXPECT_FALSE(w->spec.visible);
    EXPECT_TRUE(w->spec.skip_taskbar);
    EXPECT_TRUE(w->spec.always_on_top);
    EXPECT_FALSE(w->spec.focus);
    EXPECT_EQ(w->spec.theme, plat::Theme::dark);
    // Eight hex digits are read as red, green, blue and alpha in that order, so `cc` ends up as
    // the alpha.
    EXPECT_EQ(w->spec.background, (plat::Rgba{0x0f, 0x14, 0x19, 0xcc}));
    // The page passed a path with a query. It is joined to the application's own origin, and the
    // query `?x=1` has to survive.
    EXPECT_EQ(w->spec.webview.url, "lirn://localhost/project-mode/a?x=1");
    // The bridge script comes first, with the window's label.
    ASSERT_FALSE(w->spec.webview.user_scripts.empty());
    EXPECT_NE(w->spec.webview.user_scripts[0].source.find("\"project-mode-61\""),
              std::string::npos);
    EXPECT_TRUE(w->spec.webview.user_scripts[0].main_frame_only);

    // Registered after `project-mode-61` was created and without a target, so it cannot hear that
    // first creation.
    auto mine = f.call("main", "event:listen", {{"event", "lirn://created"}});
    ASSERT_TRUE(f.call("main", "webview:create_webview_window",
                       {{"options", {{"label", "project-mode-62"}}}})["ok"]);
    // The watcher of the new label hears its creation; the creator's own listener the second one.
    auto events = f.delivered("main");
    // Two windows and two listeners give two deliveries, not four: the targeted listener hears
    // `project-mode-61`, and the untargeted one hears `project-mode-62`, which `main` created.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["event"], "lirn://created");
    EXPECT_EQ(events[0]["id"], created["value"]);
    EXPECT_EQ(events[1]["id"], mine["value"]);
    EXPECT_EQ(f.call("main", "window:get_all_windows")["value"],
              (Json{"main", "project-mode-61", "project-mode-62"}));
}

// Both windows are created by the same page in the same way, so the label pattern is the one thing
// that can make their process settings differ.
TEST_F(WindowOpsTest, OnlyWindowsOfTheSharedPatternsJoinTheCreatorsWebProcess) {
    for (const char* label : {"project-mode-61", "notebook-61"}) {
        ASSERT_TRUE(f.call("main", "webview:create_webview_window",
                           {{"options", {{"label", label}}}})["ok"]);
    }
    const auto* project = f.windows().find(f.record("project-mode-61")->id);
    const auto* notebook = f.windows().find(f.record("notebook-61")->id);
    ASSERT_TRUE(project && notebook);
    // The shared process is named by the creator's window id; a window that does not share has no
    // value at all.
    EXPECT_EQ(project->spec.webview.share_process_with, f.record("main")->id);
    EXPECT_EQ(notebook->spec.webview.share_process_with, std::nullopt);
}

// Runs a table of requests that must all be refused, and checks the error text, the absence of
// leftover records and the events a watcher receives.
TEST_F(WindowOpsTest, AFailedCreationRejectsAndTellsTheWatchers) {
    f.call("main", "event:listen",
           {{"event", "lirn://error"},
            {"target", {{"kind", "WebviewWindow"}, {"label", "doc-center"}}}});
    // An empty `error` means that the refusal itself is checked but its wording is not.
    struct Case {
        Json options;
        std::string error;
    };
    // The injected failure applies to the next creation, so the first case has to be one that
    // passes the label and address checks and reaches the platform.
    f.windows().fail_next_create("WebKit refused");
    const std::vector<Case> cases = {
        {{{"label", "doc-center"}}, "WebKit refused"},
        // A label's grants come with it: a page cannot pick one the manifest does not offer.
        {{{"label", "main"}},
         "a page may not create a window labelled `main`: its label is reserved"},
        {{{"label", "snip-pin-evil"}},
         "a page may not create a window labelled `snip-pin-evil`: its label is reserved"},
        {{{"label", "snip-overlay"}},
         "a page may not create a window labelled `snip-overlay`: its label is reserved"},
        {{{"label", "doc-centre"}},
         "a page may not create a window labelled `doc-centre`: its label is reserved"},
        {{{"label", "doc-center"}, {"url", "https://example.com/"}},
         "windows may only show the application's own pages, not https://example.com/"},
        {{{"label", "bad label!"}}, ""},
        {{{"label", "doc-center"}, {"width", "wide"}}, ""},
    };
    for (const auto& c : cases) {
        auto reply = f.call("main", "webview:create_webview_window", {{"options", c.options}});
        // Not fatal, so that one wrong case does not hide the rest; the options are printed to
        // tell which one it was.
        EXPECT_FALSE(reply["ok"].get<bool>()) << c.options;
        if (!c.error.empty()) {
            EXPECT_EQ(reply["error"], c.error);
        }
    }
    // The first case failed inside the platform call, so this also shows that a failed creation
    // leaves no record that would block the label.
    EXPECT_FALSE(f.record("doc-center"));
    EXPECT_FALSE(f.record("snip-pin-evil"));
    // Three cases carry the label `doc-center`, yet two events are expected, so one of those
    // refusals is answered to the caller without being announced.
    auto events = f.delivered("main");
    ASSERT_EQ(events.size(), 2u);  // the watcher hears the two failures that concern "doc-center"
    EXPECT_EQ(events[0]["payload"], "WebKit refused");
}

// Covers the two units, the choice of the target window and the errors for an unknown window and a
// malformed value.
TEST_F(WindowOpsTest, SizesAndPositionsTakeTheirUnitAndTheWindowFromTheArguments) {
    // A factor other than 1 is needed to tell logical from physical values, and it is set before
    // `notebook-1` opens.
    f.windows().set_scale_factor(2.0);
    f.open("notebook-1");
    ASSERT_TRUE(f.call("main", "window:set_size",
                       {{"label", "notebook-1"},
                        {"value", {{"type", "Logical"}, {"width", 500}, {"height", 300}}}})["ok"]);
    // The logical size 500 × 300 at factor 2.0 becomes 1000 × 600, since sizes are answered in
    // physical pixels.
    EXPECT_EQ(f.call("main", "window:inner_size", {{"label", "notebook-1"}})["value"],
              (Json{{"width", 1000}, {"height", 600}}));
    // Without a `label` argument the command acts on the calling window, here `notebook-1`.
    // Physical values are not scaled, so 7,9 has to reach the platform unchanged.
    ASSERT_TRUE(f.call("notebook-1", "window:set_position",
                       {{"value", {{"type", "Physical"}, {"x", 7}, {"y", 9}}}})["ok"]);
    EXPECT_TRUE(f.calls().contains("windows.position " +
                                   std::to_string(f.record("notebook-1")->id) + " 7,9"));
    EXPECT_EQ(f.call("main", "window:inner_size", {{"label", "gone"}})["error"],
              "window not found: gone");
    // A value without `type` is refused rather than taken in some default unit, and the error
    // names both the argument and the command.
    EXPECT_EQ(
        f.call("main", "window:set_size", {{"label", "main"}, {"value", {{"width", 1}}}})["error"],
        "invalid args `value` for command `window:set_size`: expected { type: \"Physical\" | "
        "\"Logical\", … }");
}

// Closes another window from the page of `main` and checks that it is gone once the loop has run.
TEST_F(WindowOpsTest, CloseGoesThroughTheCloseRequest) {
    f.open("notebook-1");
    ASSERT_TRUE(f.call("main", "window:close", {{"label", "notebook-1"}})["ok"]);
    // The successful reply says that closing was asked for. The loop gets a step to carry it out
    // before the record is checked.
    f.loop().step();
    EXPECT_FALSE(f.record("notebook-1"));
}

}  // namespace
}  // namespace fw
