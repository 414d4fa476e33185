// The application core on the fake platform: build order, set-up, run events, managed state, the
// main-thread hop and one-shot channels.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "framework/oneshot.hpp"
#include "framework/tests/fake_app.hpp"

namespace fw {
namespace {

using testing::fake_manifest;
using testing::FakeApp;

class RecordingPlugin final : public Plugin {
  public:
    RecordingPlugin(std::string name, std::vector<std::string>& journal, bool fail = false)
        : name_(std::move(name)), journal_(journal), fail_(fail) {}
    std::string_view name() const override { return name_; }
    Status init(App&) override {
        journal_.push_back("init " + name_);
        if (fail_) {
            return std::unexpected(std::string("no luck"));
        }
        return {};
    }
    void on_event(App&, const RunEvent& e) override {
        if (std::holds_alternative<run_event::Ready>(e)) {
            journal_.push_back("ready " + name_);
        }
    }

  private:
    std::string name_;
    std::vector<std::string>& journal_;
    bool fail_;
};

TEST(Builder, InitialisesPluginsInOrderThenSetUpThenReady) {
    std::vector<std::string> journal;
    FakeApp f;
    Builder b;
    b.plugin(std::make_unique<RecordingPlugin>("single-instance", journal))
        .plugin(std::make_unique<RecordingPlugin>("notification", journal))
        .plugin(std::make_unique<RecordingPlugin>("fs", journal))
        .setup([&](App&) -> Status {
            journal.push_back("setup");
            return {};
        });
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    EXPECT_EQ(journal,
              (std::vector<std::string>{"init single-instance", "init notification", "init fs"}));

    int ready_seen = 0;
    ASSERT_TRUE(f.app.start([&](App&, RunEvent& e) {
        if (std::holds_alternative<run_event::Ready>(e)) {
            ++ready_seen;
            journal.push_back("handler ready");
        }
    }));
    EXPECT_EQ(ready_seen, 1);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"init single-instance", "init notification", "init fs",
                                        "setup", "ready single-instance", "ready notification",
                                        "ready fs", "handler ready"}));
}

TEST(Builder, APluginThatFailsStopsTheBuild) {
    std::vector<std::string> journal;
    FakeApp f;
    Builder b;
    b.plugin(std::make_unique<RecordingPlugin>("a", journal, true))
        .plugin(std::make_unique<RecordingPlugin>("b", journal));
    auto built = f.build(b, fake_manifest({}));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "plugin a failed to initialise: no luck");
    EXPECT_EQ(journal, std::vector<std::string>{"init a"});
}

TEST(Builder, GivesEveryWindowTheManifestsDefaultIcon) {
    FakeApp f;
    Builder b;
    auto manifest = fake_manifest({});
    manifest.default_window_icon = Icon{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
    ASSERT_TRUE(f.build(b, std::move(manifest)));
    const auto& icon = f.windows().default_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 2u);
    EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST(Run, ASetUpFailureEndsTheRunWithItsTextAndNoReady) {
    FakeApp f;
    Builder b;
    b.setup([](App&) -> Status { return std::unexpected(std::string("logging: disk full")); });
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    bool ready = false;
    auto code = f.app.run(
        [&](App&, RunEvent& e) { ready = ready || std::holds_alternative<run_event::Ready>(e); });
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error(), "Failed to setup app: logging: disk full");
    EXPECT_FALSE(ready);
}

TEST(Run, ExitRunsTheExitEventsAndAnswersTheCode) {
    FakeApp f;
    Builder b;
    b.setup([](App& app) -> Status {
        app.exit(7);
        return {};
    });
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    std::vector<std::string> seen;
    auto code = f.app.run([&](App&, RunEvent& e) {
        if (auto* requested = std::get_if<run_event::ExitRequested>(&e)) {
            seen.push_back("exit requested " + std::to_string(requested->code.value_or(-1)));
        } else if (auto* exit = std::get_if<run_event::Exit>(&e)) {
            seen.push_back("exit " + std::to_string(exit->code));
        }
    });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"exit requested 7", "exit 7"}));
}

TEST(Run, TheDesktopAskingToEndTakesTheNormalExitPath) {
    FakeApp f;
    Builder b;
    b.setup([&f](App&) -> Status {
        f.loop().request_termination();
        return {};
    });
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    int exits = 0;
    auto code = f.app.run([&](App&, RunEvent& e) {
        exits += std::holds_alternative<run_event::ExitRequested>(e) ||
                 std::holds_alternative<run_event::Exit>(e);
    });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(exits, 2);
}

TEST(ManagedState, TheFirstValueOfATypeStays) {
    struct Guard {
        int phase = 0;
    };
    FakeApp f;
    Builder b;
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    EXPECT_EQ(f.app.state<Guard>(), nullptr);
    EXPECT_TRUE(f.app.manage(Guard{1}));
    auto first = f.app.state<Guard>();
    EXPECT_FALSE(f.app.manage(Guard{2}));
    EXPECT_FALSE(f.app.manage(std::make_shared<Guard>(Guard{3})));
    ASSERT_NE(f.app.state<Guard>(), nullptr);
    EXPECT_EQ(f.app.state<Guard>(), first);
    EXPECT_EQ(f.app.state<Guard>()->phase, 1);
    // Another type is another slot.
    EXPECT_TRUE(f.app.manage(std::string("text")));
    EXPECT_EQ(*f.app.state<std::string>(), "text");
}

TEST(MainThread, TasksFromManyThreadsRunInTheOrderQueuedAndFailOnceTheLoopStopped) {
    FakeApp f;
    Builder b;
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    std::vector<int> ran;
    std::thread worker([&] {
        EXPECT_FALSE(f.app.is_main_thread());
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(f.app.run_on_main_thread([&ran, i] { ran.push_back(i); }));
        }
    });
    worker.join();
    EXPECT_TRUE(f.app.is_main_thread());
    f.loop().step();
    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(ran[i], i);
    }

    f.app.exit(0);
    f.loop().step();  // the exit request runs and stops the loop
    EXPECT_TRUE(f.loop().stopped());
    auto late = f.app.run_on_main_thread([&] { ran.push_back(-1); });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "the event loop has stopped");
    // A worker waiting on the main thread learns it is gone instead of hanging.
    auto window_op =
        std::async(std::launch::async, [&] { return WebviewWindowBuilder(f.app, "late").build(); });
    auto made = window_op.get();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "the event loop has stopped");
}

TEST(MainThread, AWorkerWaitingOnTheMainThreadLearnsWhenItsTaskIsDroppedUnrun) {
    FakeApp f;
    Builder b;
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    auto window_op =
        std::async(std::launch::async, [&] { return WebviewWindowBuilder(f.app, "late").build(); });
    ASSERT_TRUE(f.loop().wait_for_task(std::chrono::seconds(5)));
    f.app.close();  // stops the loop and drops the queued task without running it
    ASSERT_EQ(window_op.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto made = window_op.get();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "the event loop has stopped");
}

TEST(Oneshot, TellsADroppedSenderFromAValue) {
    {
        auto [tx, rx] = oneshot<int>();
        std::thread t([tx = std::move(tx)]() mutable { tx.send(42); });
        auto v = rx.recv();
        t.join();
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, 42);
    }
    {
        auto [tx, rx] = oneshot<int>();
        std::thread t([tx = std::move(tx)]() mutable { (void)tx; });  // dropped unsent
        auto v = rx.recv();
        t.join();
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error(), RecvError::SenderDropped);
    }
    {
        auto [tx, rx] = oneshot<int>();
        EXPECT_EQ(rx.try_recv().error(), RecvError::Timeout);
        { auto gone = std::move(rx); }
        EXPECT_FALSE(tx.send(1));  // nobody listens any more
    }
}

TEST(RunEvents, WindowEventsReachTheHandlerAsOnTheTarget) {
    FakeApp f;
    Builder b;
    ASSERT_TRUE(f.build(b, fake_manifest({})));
    std::vector<std::string> seen;
    bool prevent_close = true;
    bool prevent_exit = true;
    ASSERT_TRUE(f.app.start([&](App&, RunEvent& e) {
        if (auto* w = std::get_if<run_event::Window>(&e)) {
            std::visit(
                [&](auto& ev) {
                    using T = std::decay_t<decltype(ev)>;
                    if constexpr (std::is_same_v<T, window_event::Resized>) {
                        seen.push_back(w->label + " resized " + std::to_string(ev.size.width) +
                                       "x" + std::to_string(ev.size.height));
                    } else if constexpr (std::is_same_v<T, window_event::Moved>) {
                        seen.push_back(w->label + " moved " + std::to_string(ev.position.x));
                    } else if constexpr (std::is_same_v<T, window_event::CloseRequested>) {
                        seen.push_back(w->label + " close requested");
                        if (prevent_close) {
                            ev.prevent_close();
                        }
                    } else if constexpr (std::is_same_v<T, window_event::Focused>) {
                        seen.push_back(w->label + (ev.focused ? " focused" : " blurred"));
                    } else if constexpr (std::is_same_v<T, window_event::Destroyed>) {
                        seen.push_back(w->label + " destroyed");
                    }
                },
                w->event);
        } else if (auto* x = std::get_if<run_event::ExitRequested>(&e)) {
            seen.push_back("exit requested");
            if (prevent_exit) {
                x->prevent_exit();
            }
        }
    }));
    auto main = f.open("main");
    ASSERT_TRUE(main.minimize());
    ASSERT_TRUE(main.unminimize());
    f.windows().user_move(main.native_id(), {40, 50});
    f.windows().report(main.native_id(), plat::FocusChanged{true});
    f.windows().user_close(main.native_id());
    f.loop().step();
    EXPECT_TRUE(main.alive());  // the close was prevented

    prevent_close = false;
    f.windows().user_close(main.native_id());
    f.loop().step();
    EXPECT_FALSE(main.alive());
    EXPECT_FALSE(f.loop().stopped());  // the exit request after the last window was prevented

    EXPECT_EQ(seen, (std::vector<std::string>{"main resized 0x0", "main resized 800x600",
                                              "main moved 40", "main focused",
                                              "main close requested", "main close requested",
                                              "main destroyed", "exit requested"}));
}

}  // namespace
}  // namespace fw
