/*
 * Checks the host's start against a LibHarness: the step order and failure rules of run_setup, the
 * log file that init_logging_in sets up, and the single show of the window that create_main_window
 * makes. The set-up tests pass lambdas in place of the real steps. The window tests hold the
 * fallback thread at a Gate, so that a test decides whether the page load or the fallback comes
 * first, and then count the native show and focus calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "api_process/record.hpp"
#include "framework/log.hpp"
#include "lib/logging.hpp"
#include "lib/main_window.hpp"
#include "lib/setup.hpp"
#include "lib/tests/lib_harness.hpp"

namespace lirn::lib {
namespace {

using ::testing::ElementsAre;
using testing::LibHarness;

// A failing logging, main window or required step ends the set-up with its own error, and later
// steps do not run. A failing best_effort step does neither: when "bridge" fails, "hotkey" still
// runs and the result is a success.
TEST(SetupTest, StepsRunInOrderAndEachFailureRuleHolds) {
    struct Case {
        const char* name;
        std::string failing;  // the step that fails
        bool succeeds;
        // The steps expected to start, in order. The failing step is in the list too, because it
        // records its name before it returns the error.
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"all succeed",
         "",
         true,
         {"logging", "supervisor", "main window", "identity", "bridge", "hotkey"}},
        {"logging fails", "logging", false, {"logging"}},
        {"main window fails", "main window", false, {"logging", "supervisor", "main window"}},
        {"identity fails", "identity", false, {"logging", "supervisor", "main window", "identity"}},
        {"a background start fails",
         "bridge",
         true,
         {"logging", "supervisor", "main window", "identity", "bridge", "hotkey"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibHarness h;
        std::vector<std::string> ran;
        const auto step = [&](std::string name) {
            // The name is captured by copy because the parameter of the outer lambda is gone by
            // the time run_setup calls the step. The list and the case outlive that call, so
            // references are enough for them.
            return [&, name](fw::App&) -> fw::Status {
                ran.push_back(name);
                if (name == c.failing)
                    return std::unexpected(name + " failed");
                return {};
            };
        };
        SetupSteps steps;
        steps.init_logging = step("logging");
        // This step returns nothing, so it has no way to stop the set-up and no case lists it as
        // failing.
        steps.spawn_api_supervisor = [&](fw::App& app) {
            // The record is managed before the supervisor starts.
            EXPECT_TRUE(app.state<api_process::ApiProcessGuard>());
            ran.push_back("supervisor");
        };
        steps.create_main_window = step("main window");
        steps.required = {step("identity")};
        steps.best_effort = {step("bridge"), step("hotkey")};
        const auto result = run_setup(h.app, steps);
        EXPECT_EQ(result.has_value(), c.succeeds);
        if (!c.succeeds) {
            // The step's text must come through unchanged: for "identity" the error is exactly
            // "identity failed", with no prefix.
            EXPECT_EQ(result.error(), c.failing + " failed");
        }
        EXPECT_EQ(ran, c.ran);
        // The record appears only once logging has succeeded, and it stays managed even when a
        // later step such as "main window" fails.
        EXPECT_EQ(static_cast<bool>(h.app.state<api_process::ApiProcessGuard>()),
                  c.failing != "logging");
    }
}

// The set-up must not replace a record that was managed beforehand. The phase is set to Ready so
// that a reset of the existing record would show as well.
TEST(SetupTest, AnAlreadyManagedRecordStays) {
    LibHarness h;
    auto existing = std::make_shared<api_process::ApiProcessGuard>();
    existing->record.phase = api_process::ApiPhase::Ready;
    ASSERT_TRUE(h.app.manage(existing));
    SetupSteps steps;
    steps.init_logging = [](fw::App&) -> fw::Status { return {}; };
    steps.spawn_api_supervisor = [](fw::App&) {};
    steps.create_main_window = [](fw::App&) -> fw::Status { return {}; };
    ASSERT_TRUE(run_setup(h.app, steps));
    // Compares the pointers, so an equal copy of the record would not pass.
    EXPECT_EQ(h.app.state<api_process::ApiProcessGuard>(), existing);
    EXPECT_EQ(existing->record.phase, api_process::ApiPhase::Ready);
}

TEST(LoggingTest, InfoAndAboveReachTheOneFileAfterTheReadyLine) {
    // The process id in the path keeps test runs in parallel processes apart. The clean-up calls
    // go two parents up, to the "lirn-logging-" folder itself.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lirn-logging-" + std::to_string(::getpid())) / "Brindel" / "logs";
    std::filesystem::remove_all(folder.parent_path().parent_path());
    // Whatever the level was, the file logging decides it: Debug and Trace are dropped.
    fw::log::set_max_level(fw::log::Level::Trace);
    ASSERT_TRUE(init_logging_in(folder));
    fw::log::debug("app_lib", "a debug line");
    fw::log::log(fw::log::Level::Trace, "app_lib", "a trace line");
    fw::log::info("app_lib::api_process", "an info line");
    fw::log::warn("app_lib", "a warn line");
    fw::log::error("app_lib", "an error line");
    // The file is read back below, so the lines have to be written out first.
    fw::log::flush();
    // The log is global to the process: the sink is detached and the level set to Info so that
    // later tests do not write into this folder.
    fw::log::set_sink(nullptr);
    fw::log::set_max_level(fw::log::Level::Info);

    std::ifstream in(folder / "lirn-host.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Cuts after the second space. In "D T INFO x" the spaces are at 1 and 3, so the text from
        // 4 on, "INFO x", is kept.
        lines.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));  // after the time
    }
    // ElementsAre fixes the number and order of lines, so a debug or trace line that got through
    // would fail here too.
    EXPECT_THAT(lines, ElementsAre("INFO app_lib: Logging ready: folder=" + folder.string() +
                                       " file=lirn-host.log",
                                   "INFO app_lib::api_process: an info line",
                                   "WARN app_lib: a warn line", "ERROR app_lib: an error line"));
    std::filesystem::remove_all(folder.parent_path().parent_path());
}

// A gate the fallback thread waits at, opened by the test.
struct Gate {
    // Guards the flag below, which the test thread sets and the fallback thread reads.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notifies after the lock is released, so that a woken thread does not block on the mutex
        // at once.
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a spurious wake-up as well as a release that came before the wait.
        // The gate never closes again, so a late waiter passes straight through.
        cv.wait(lock, [&] { return open; });
    }
};

// Tests call create first: the other helpers need the native id of the window it stores.
class MainWindowTest : public ::testing::Test {
  protected:
    void create(const std::shared_ptr<Gate>& gate) {
        MainWindowOptions options;
        // Both shared pointers are captured by copy, so the gate and the flag live as long as the
        // fallback still uses them, even past the end of the test body.
        options.fallback_wait = [gate, done = fallback_done_] {
            gate->wait();
            done->store(true);
        };
        // Mark the fallback as finished only after its whole pass.
        ASSERT_TRUE(create_main_window(h_.app, options));
        window_ = *h_.app.get_webview_window("main");
    }
    // Looks the window up by id on each call and dereferences the result, so the window must still
    // exist.
    const plat::fake::FakeWindow& native() { return *h_.windows().find(window_.native_id()); }
    std::size_t shows() {
        return h_.count_calls("windows.show " + std::to_string(window_.native_id()));
    }
    std::size_t focuses() {
        return h_.count_calls("windows.focus " + std::to_string(window_.native_id()));
    }

    LibHarness h_;
    fw::WebviewWindow window_;
    // Atomic because the fallback's wait sets it while the test thread polls it.
    std::shared_ptr<std::atomic<bool>> fallback_done_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(MainWindowTest, CreatedHiddenFramelessInTheHintedThemeWithTheThemeScript) {
    auto folder = *h_.app.local_data_dir();
    std::filesystem::create_directories(folder);
    // Written before the window is created, since the window must open in the hinted theme. The
    // padding checks that the hint is trimmed.
    std::ofstream(folder / "ui-theme-effective.txt") << " dark \n";
    auto gate = std::make_shared<Gate>();
    create(gate);
    const auto& w = native();
    EXPECT_FALSE(w.state.visible);
    EXPECT_FALSE(w.spec.decorations);
    EXPECT_EQ(w.spec.background, (plat::Rgba{0x0f, 0x14, 0x19, 0xff}));
    EXPECT_EQ(w.spec.theme, plat::Theme::dark);
    EXPECT_EQ(w.spec.width, 1120);
    ASSERT_FALSE(w.spec.webview.user_scripts.empty());
    bool has_theme_script = false;
    for (const auto& script : w.spec.webview.user_scripts) {
        // Both conditions must hold for the same script: the right source in a script that also
        // runs in subframes does not count.
        has_theme_script |= script.source == kThemeInitScript && script.main_frame_only;
    }
    EXPECT_TRUE(has_theme_script);
    EXPECT_TRUE(std::filesystem::is_directory(h_.app.webview_data_dir()));
    // No page load was finished here, so it is the fallback that makes the window visible. Opening
    // the gate also keeps its thread from waiting on after the test.
    gate->release();
    EXPECT_TRUE(h_.step_until([&] { return native().state.visible; }));
}

TEST_F(MainWindowTest, FirstPageLoadShowsOnceAndTheFallbackThenDoesNothing) {
    auto gate = std::make_shared<Gate>();
    create(gate);
    // The gate is still closed, so the show and the focus counted below can come only from this
    // page load.
    h_.webviews().finish_load(window_.native_id());
    h_.loop().step();
    EXPECT_TRUE(native().state.visible);
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(focuses(), 1u);
    // A reload never shows or focuses again, and neither does the fallback.
    h_.webviews().finish_load(window_.native_id());
    gate->release();
    EXPECT_TRUE(h_.step_until([&] { return fallback_done_->load(); }));
    // One more step gives work that the fallback may have queued the chance to run before the
    // calls are counted.
    h_.loop().step();
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(focuses(), 1u);
}

TEST_F(MainWindowTest, FallbackShowsAPageThatNeverLoadsOnce) {
    auto gate = std::make_shared<Gate>();
    create(gate);
    gate->release();
    // Waits for the focus as well as the visible state, because the window can be visible before
    // the focus call has been made.
    EXPECT_TRUE(h_.step_until([&] { return native().state.visible && focuses() == 1; }));
    EXPECT_EQ(shows(), 1u);
    // The late page load must find the window already shown and leave both counts at 1.
    h_.webviews().finish_load(window_.native_id());
    h_.loop().step();
    EXPECT_EQ(shows(), 1u);
    EXPECT_EQ(focuses(), 1u);
}

// Which side wins depends on thread timing, so the race is repeated for ten rounds, each with a
// fresh harness and a new window.
TEST(MainWindowRaceTest, PageLoadAndFallbackAtTheSameMomentShowOnce) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        LibHarness h;
        auto gate = std::make_shared<Gate>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        MainWindowOptions options;
        options.fallback_wait = [gate] { gate->wait(); };
        ASSERT_TRUE(create_main_window(h.app, options));
        const auto id = h.app.get_webview_window("main")->native_id();
        // The fallback runs its pass on its own thread while the page load finishes here.
        gate->release();
        h.webviews().finish_load(id);
        h.step_until([&] { return h.windows().find(id)->state.visible; });
        // Let a fallback that lost the race finish its (empty) pass.
        h.step_until([] { return false; }, std::chrono::milliseconds(30));
        // A count of 2 would mean that both sides took the show for themselves, and 0 that each
        // left it to the other.
        EXPECT_EQ(h.count_calls("windows.show " + std::to_string(id)), 1u);
        EXPECT_EQ(h.count_calls("windows.focus " + std::to_string(id)), 1u);
    }
}

}  // namespace
}  // namespace lirn::lib
