#include "lib/run_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "api_process/record.hpp"
#include "lib/tests/lib_harness.hpp"
#include "lib/webview_wakeup.hpp"
#include "main_webview_visibility/visibility.hpp"

namespace lirn::lib {
namespace {

using ::testing::ElementsAre;
using testing::LibHarness;

struct KillCount : api_process::CompanionChild {
    explicit KillCount(int& count) : kills(count) {}
    std::expected<void, std::string> kill() override {
        ++kills;
        return {};
    }
    int& kills;
};

class RunEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunEventOptions options;
        options.kill_port_listeners = [this] { steps_.push_back("clear port"); };
        options.close_native_windows = {
            [this](const fw::App&) { steps_.push_back("close pins"); },
            [this](const fw::App&) { steps_.push_back("close overlay"); }};
        ASSERT_TRUE(h_.app.start(make_run_event_handler(std::move(options))));
        auto guard = std::make_shared<api_process::ApiProcessGuard>();
        guard->record.child = std::make_unique<KillCount>(kills_);
        guard->record.holds_child = true;
        guard->record.phase = api_process::ApiPhase::Ready;
        h_.app.manage(guard);
        guard_ = guard;
    }
    bool exists(const std::string& label) { return h_.app.get_webview_window(label).has_value(); }
    std::vector<std::string> evaluated(const fw::WebviewWindow& w) {
        const auto* page = h_.webviews().page(w.native_id());
        return page ? page->evaluated : std::vector<std::string>{};
    }

    LibHarness h_;
    std::vector<std::string> steps_;
    int kills_ = 0;
    std::shared_ptr<api_process::ApiProcessGuard> guard_;
};

TEST_F(RunEventsTest, ClosingMainQuitsEverythingOnceWithExitCodeZero) {
    std::map<std::string, std::string> label_of;  // native id → label
    for (const char* label : {"main", "project-mode-6162", "notebook-6162", "snip-pin-7",
                              "debug-tools", "project-mode-6364"}) {
        label_of[std::to_string(h_.open(label).native_id())] = label;
    }
    const auto destroyed = [&] {
        std::vector<std::string> labels;
        for (const auto& call : h_.calls().starting_with("windows.destroy ")) {
            labels.push_back(label_of[call.substr(std::string("windows.destroy ").size())]);
        }
        return labels;
    };

    // Closing another window never quits.
    h_.windows().user_close(h_.app.get_webview_window("notebook-6162")->native_id());
    h_.loop().step();
    EXPECT_THAT(destroyed(), ElementsAre("notebook-6162"));
    EXPECT_FALSE(h_.loop().exit_code());
    EXPECT_TRUE(steps_.empty());

    h_.windows().user_close(h_.app.get_webview_window("main")->native_id());
    h_.step_until([&] { return h_.loop().exit_code().has_value(); });
    EXPECT_EQ(h_.loop().exit_code(), 0);
    // Native windows first, then the back end, once (the exit's own stop does nothing).
    EXPECT_THAT(steps_, ElementsAre("close pins", "close overlay", "clear port"));
    EXPECT_EQ(kills_, 1);
    EXPECT_TRUE(guard_->record.stop_done);
    EXPECT_FALSE(guard_->record.holds_child);
    // The project and snip windows are asked to close; the rest goes with the exit.
    EXPECT_THAT(destroyed(), ElementsAre("notebook-6162", "project-mode-6162", "snip-pin-7",
                                         "project-mode-6364", "main", "debug-tools"));
}

TEST_F(RunEventsTest, APageHoldsOneCloseOfItsWindowUntilItLetsGo) {
    h_.open("main");  // the application lives on while the notebook window comes and goes
    auto notebook = h_.open("notebook-6162");
    const auto id = notebook.native_id();
    const auto survives_close = [&] {
        h_.windows().user_close(id);
        h_.loop().step();
        return exists("notebook-6162");
    };
    const auto hold = [&](fw::Json held) {
        return fw::Json::parse(h_.call("notebook-6162", "notebook_hold_close", {{"held", held}}));
    };
    EXPECT_EQ(hold("yes").value("error", ""),
              "invalid args `held` for command `notebook_hold_close`: invalid type: string "
              "\"yes\", expected a boolean");

    // Held: the request is kept back once, so a page that no longer answers cannot keep the window.
    EXPECT_TRUE(hold(true).value("ok", false));
    EXPECT_TRUE(survives_close());
    EXPECT_FALSE(h_.loop().exit_code());
    EXPECT_FALSE(survives_close());

    // Let go before the close: it goes through at once.
    auto again = h_.open("notebook-6162");
    EXPECT_TRUE(hold(true).value("ok", false));
    EXPECT_TRUE(hold(false).value("ok", false));
    h_.windows().user_close(again.native_id());
    h_.loop().step();
    EXPECT_FALSE(exists("notebook-6162"));
}

TEST_F(RunEventsTest, AnExitFromOutsideStopsTheBackEndOnce) {
    h_.open("main");
    h_.app.exit(0);
    h_.step_until([&] { return h_.loop().exit_code().has_value(); });
    EXPECT_THAT(steps_, ElementsAre("clear port"));
    EXPECT_EQ(kills_, 1);
}

TEST_F(RunEventsTest, MinimisedWebViewsAreHiddenAndShownAgain) {
    using main_webview_visibility::hidden;
    auto notebook = h_.open("notebook-6d696e");
    auto project = h_.open("project-mode-6d696e");
    auto debug = h_.open("debug-tools");
    ASSERT_TRUE(project.set_always_on_top(true));
    const auto visibility_calls = [&](const fw::WebviewWindow& w) {
        const auto id = " " + std::to_string(w.native_id());
        return h_.count_calls("webviews.hide_webview" + id) +
               h_.count_calls("webviews.show_webview" + id);
    };
    const auto page_visible = [&](const fw::WebviewWindow& w) {
        return h_.webviews().page(w.native_id())->visible;
    };

    ASSERT_TRUE(notebook.minimize());
    h_.step_until([&] { return !page_visible(notebook); });
    EXPECT_TRUE(hidden("notebook-6d696e"));
    EXPECT_EQ(visibility_calls(notebook), 1u);
    // Further resizes while minimised change nothing.
    h_.windows().report(notebook.native_id(), plat::Resized{{0, 0}});
    h_.loop().step();
    EXPECT_EQ(visibility_calls(notebook), 1u);

    ASSERT_TRUE(notebook.unminimize());
    h_.step_until([&] { return page_visible(notebook); });
    EXPECT_FALSE(hidden("notebook-6d696e"));
    EXPECT_EQ(visibility_calls(notebook), 2u);

    // Project windows are never hidden: they are restored, still on top.
    ASSERT_TRUE(project.minimize());
    h_.loop().step();
    EXPECT_FALSE(hidden("project-mode-6d696e"));
    EXPECT_TRUE(page_visible(project));
    EXPECT_FALSE(*project.is_minimized());
    EXPECT_TRUE(*project.is_always_on_top());
    EXPECT_EQ(visibility_calls(project), 0u);

    ASSERT_TRUE(debug.minimize());
    h_.loop().step();
    EXPECT_EQ(visibility_calls(debug), 0u);
}

TEST_F(RunEventsTest, FocusWakesOnlyTheFocusGroupOnGain) {
    const std::string wakeup(kWakeupScript);
    const auto wakeups = [&](const fw::WebviewWindow& w) {
        const auto all = evaluated(w);
        return std::count(all.begin(), all.end(), wakeup);
    };
    auto main = h_.open("main");
    auto notebook = h_.open("notebook-61");
    auto debug = h_.open("debug-tools");
    auto pin = h_.open("snip-pin-1");

    for (auto* w : {&main, &notebook, &debug, &pin}) {
        h_.windows().report(w->native_id(), plat::FocusChanged{true});
        h_.windows().report(w->native_id(), plat::FocusChanged{false});
    }
    h_.step_until([&] { return wakeups(main) == 1 && wakeups(notebook) == 1; });
    // Give any stray wake-up the time to arrive before counting the others.
    h_.step_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(wakeups(main), 1);
    EXPECT_EQ(wakeups(notebook), 1);
    EXPECT_EQ(wakeups(debug), 0);
    EXPECT_EQ(wakeups(pin), 0);
}

TEST(WakeupTest, TheWakeUpTaskQueuesTheEvaluationWithoutWaitingForTheMainThread) {
    // One worker, and nothing steps the main loop: a wake-up task that waited for the main thread
    // would hold the worker (and, at exit, the program's end) until the loop ran again.
    LibHarness h(/*async_workers=*/1);
    auto main = h.open("main");
    schedule_webview_wakeup(h.app, "main");  // as the focus gain of `main` does
    auto marker = std::make_shared<std::promise<void>>();
    auto after_wakeup = marker->get_future();
    ASSERT_TRUE(h.app.spawn([marker] { marker->set_value(); }));
    EXPECT_EQ(after_wakeup.wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // The evaluation itself runs on the main thread, once.
    const std::string wakeup(kWakeupScript);
    const auto wakeups = [&] {
        const auto* page = h.webviews().page(main.native_id());
        return page ? std::count(page->evaluated.begin(), page->evaluated.end(), wakeup) : 0;
    };
    EXPECT_TRUE(h.step_until([&] { return wakeups() == 1; }));
}

}  // namespace
}  // namespace lirn::lib
