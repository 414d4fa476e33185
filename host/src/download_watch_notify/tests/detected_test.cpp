// The decision per detected download, the 120 s memory and the cached setting, on a fake clock.
#include "download_watch_notify/detected.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "download_watch_notify/bridge.hpp"
#include "framework/log.hpp"

namespace lirn::download_watch_notify {
namespace {

using namespace std::chrono_literals;

// Time moves only when a test changes `now`. The function from fn() holds a pointer to this
// object, so the clock must outlive whatever was given it and must stay in place.
struct FakeClock {
    SteadyClock::time_point now{std::chrono::hours(1)};
    NowFn fn() {
        return [this] { return now; };
    }
};

// Plays the outside world for handle_stream_event: the public fields set the answers beforehand
// and record the calls for checking afterwards.
class ScriptedEnv final : public DetectedEnv {
  public:
    bool background = true;
    bool setting = true;
    std::optional<std::string> toast_error;
    std::vector<std::string> toasts;  // title|body|target
    std::vector<DownloadWatchDetectedPayload> emitted;
    // Counts the reads, so a test can show that the setting is not even asked for while the window
    // is in front.
    int setting_reads = 0;

    bool is_main_window_background() override { return background; }
    bool background_notify_enabled() override {
        ++setting_reads;
        return setting;
    }
    fw::Status show_toast(const std::string& title, const std::string& body,
                          const std::string& target) override {
        // A failing toast is not recorded, so `toasts` holds just those that were shown.
        if (toast_error)
            return std::unexpected(*toast_error);
        toasts.push_back(title + "|" + body + "|" + target);
        return {};
    }
    void emit_detected(const DownloadWatchDetectedPayload& payload) override {
        emitted.push_back(payload);
    }
};

// Fills the name from the path, as parse_stream_event does for a frame without one. The default of
// 1536 bytes is what shows as "1.5 KB".
DownloadWatchStreamEvent detected(std::string path, std::uint64_t size = 1536) {
    return {"detected", path, file_name_or_path(path), size};
}

TEST(DetectedTest, DecisionTable) {
    // The four flags after `what` set the scene; the remaining fields are the expected outcome.
    struct Case {
        const char* what;
        bool background;
        bool setting;
        bool recent;
        bool toast_fails;
        int toasts;
        int emitted;
        bool notified;
        int setting_reads;
    };
    // In front, nothing happens at all. In the background the event is emitted in every row, and
    // `notified` tells whether the user has had a toast for the path: true for a fresh toast or a
    // recent one, false when the setting is off or the toast failed.
    const Case cases[] = {
        {"in front", false, true, false, false, 0, 0, false, 0},
        {"background, setting off", true, false, false, false, 0, 1, false, 1},
        {"background, recent", true, true, true, false, 0, 1, true, 1},
        {"background, shown", true, true, false, false, 1, 1, true, 1},
        {"background, toast failed", true, true, false, true, 0, 1, false, 1},
    };
    for (const auto& c : cases) {
        // Clock, memory and environment are new for each row, so a path remembered in one row
        // cannot silence the toast of the next.
        FakeClock clock;
        NotifiedPathMap notified(clock.fn());
        if (c.recent)
            notified.remember_notified_path("/dl/a.zip");
        ScriptedEnv env;
        env.background = c.background;
        env.setting = c.setting;
        if (c.toast_fails)
            env.toast_error = "no service";
        handle_stream_event(detected("/dl/a.zip"), env, notified);
        EXPECT_EQ(static_cast<int>(env.toasts.size()), c.toasts) << c.what;
        // Has to stop the test on a mismatch, because emitted[0] is read below.
        ASSERT_EQ(static_cast<int>(env.emitted.size()), c.emitted) << c.what;
        EXPECT_EQ(env.setting_reads, c.setting_reads) << c.what;
        if (c.emitted) {
            EXPECT_EQ(env.emitted[0].background_notified, c.notified) << c.what;
            EXPECT_EQ(payload_json(env.emitted[0]), (fw::Json{{"path", "/dl/a.zip"},
                                                              {"name", "a.zip"},
                                                              {"size_bytes", 1536},
                                                              {"background_notified", c.notified}}))
                << c.what;
        }
        if (c.toasts) {
            // The three arguments of show_toast joined by "|": title, then name with size, then
            // the full path as the click target.
            EXPECT_EQ(env.toasts[0], "检测到新下载文件，点击整理|a.zip（1.5 KB）|/dl/a.zip");
        }
        // Only a shown toast enters the memory.
        EXPECT_EQ(notified.was_recently_notified("/dl/a.zip"), c.recent || c.toasts == 1) << c.what;
    }
}

// Each frame misses a different condition: a type other than "detected" without a path, the right
// type without a path, and a path under another type. The last shows that a path alone is not
// enough.
TEST(DetectedTest, OnlyDetectedFramesWithAPathCount) {
    FakeClock clock;
    NotifiedPathMap notified(clock.fn());
    ScriptedEnv env;
    handle_stream_event({"disabled", "", "", 0}, env, notified);
    handle_stream_event({"detected", "", "", 0}, env, notified);
    handle_stream_event({"other", "/dl/x", "x", 0}, env, notified);
    EXPECT_TRUE(env.emitted.empty());
    EXPECT_TRUE(env.toasts.empty());
}

// Toasts come at 0 s for a.zip, at 30 s for A.zip and at 120 s for a.zip again. The silenced tries
// at 30 s and 119.9 s must not renew the entry, or the one at 120 s would be silenced as well. All
// five events are still emitted.
TEST(DetectedTest, TheSamePathIsAnnouncedOncePer120Seconds) {
    FakeClock clock;
    NotifiedPathMap notified(clock.fn());
    ScriptedEnv env;
    handle_stream_event(detected("/dl/a.zip"), env, notified);
    clock.now += 30s;
    handle_stream_event(detected("/dl/a.zip"), env, notified);
    handle_stream_event(detected("/dl/A.zip"), env, notified);  // another key: letter case counts
    clock.now += 89s + 900ms;                                   // 119.9 s after the first
    handle_stream_event(detected("/dl/a.zip"), env, notified);
    EXPECT_EQ(env.toasts.size(), 2u);
    clock.now += 100ms;  // 120 s: the entry has gone
    handle_stream_event(detected("/dl/a.zip"), env, notified);
    EXPECT_EQ(env.toasts.size(), 3u);
    ASSERT_EQ(env.emitted.size(), 5u);
    for (const auto& payload : env.emitted)
        EXPECT_TRUE(payload.background_notified);
}

TEST(DetectedTest, ASettingIsReadAtMostOncePerFiveSecondsAndAFailureCountsAsOn) {
    FakeClock clock;
    BackgroundNotifyCache cache;
    int requests = 0;
    std::optional<std::string> body;  // a failed request first
    // Captures `body` by reference, so changing the variable changes the next answer; while it is
    // empty the request counts as failed.
    const auto fetch = [&] {
        ++requests;
        return body;
    };
    // The failed request at 0 s yields true, and that answer is cached like a real one: at 3 s it
    // still holds although the body now says false. At 5 s the second request is made and false
    // comes through.
    EXPECT_TRUE(fetch_background_notify_setting(cache, clock.now, fetch));
    body = R"({"settings":{"download_watch_background_notify":false}})";
    clock.now += 3s;
    EXPECT_TRUE(fetch_background_notify_setting(cache, clock.now, fetch));  // cached
    EXPECT_EQ(requests, 1);
    clock.now += 2s;
    EXPECT_FALSE(fetch_background_notify_setting(cache, clock.now, fetch));
    EXPECT_EQ(requests, 2);

    // Only the boolean false turns notifications off. The text "false", 0, null, a missing key, a
    // settings value that is no object and unreadable text all leave them on.
    const std::pair<const char*, bool> bodies[] = {
        {R"({"settings":{"download_watch_background_notify":false}})", false},
        {R"({"settings":{"download_watch_background_notify":true}})", true},
        {R"({"settings":{"download_watch_background_notify":"false"}})", true},
        {R"({"settings":{"download_watch_background_notify":0}})", true},
        {R"({"settings":{"download_watch_background_notify":null}})", true},
        {R"({"settings":{}})", true},
        {R"({"settings":[false]})", true},
        {"not json", true},
    };
    for (const auto& [text, value] : bodies)
        EXPECT_EQ(background_notify_from_body(text), value) << text;
}

// The unit is chosen before rounding, so 1048575 bytes show as "1024.0 KB" and not as 1.0 MB. 1280
// bytes are exactly 1.25 KB and the tie goes to the even digit, "1.2". MB is the largest unit,
// even for 5 << 40 bytes.
TEST(DetectedTest, SizeTexts) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},       {1023, "1023 B"},       {1024, "1.0 KB"},    {1280, "1.2 KB"},
        {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5ull << 40, "5242880.0 MB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(format_file_size(size), text) << size;
}

// The thread loop with a scripted back end: what it waits between tries and sessions.
class ScriptedBridge final : public BridgeLoopEnv {
  public:
    std::vector<bool> health;                       // answers in order; true once exhausted
    std::vector<api_process::BackendCheck> checks;  // in order; accepted once exhausted
    std::vector<std::string> timeline;

    api_process::BackendCheck backend_check() override {
        api_process::BackendCheck check{api_process::BackendStanding::accepted, ""};
        // Each scripted answer is used once and noted in the timeline; the default acceptance
        // leaves no entry. Scripts should hold only pending or refused answers, since any standing
        // but pending is written down as "refused: ".
        if (!checks.empty()) {
            check = checks.front();
            checks.erase(checks.begin());
            timeline.push_back(check.standing == api_process::BackendStanding::pending
                                   ? "pending"
                                   : "refused: " + check.reason);
        }
        return check;
    }

    bool health_ok() override {
        // The answer is copied out before the erase, which would otherwise shift the next one into
        // its place.
        const bool ok = health.empty() ? true : health.front();
        if (!health.empty())
            health.erase(health.begin());
        timeline.push_back(ok ? "health 200" : "health down");
        return ok;
    }
    // Returns at once with a closing reason, as if the stream had ended, so a round can go on to
    // its pause.
    std::string run_session() override {
        timeline.push_back("session");
        return "SSE stream closed";
    }
    // Notes the pause without waiting, which keeps the tests instant and makes the waits
    // comparable as text.
    void sleep_for(std::chrono::milliseconds pause) override {
        timeline.push_back("sleep " + std::to_string(pause.count()));
    }
};

// The first round uses up false, false, true: two failed checks with a second after each, then the
// session. The second round finds health at once. Both end with the two-second pause, so it also
// separates one round's session from the next round's health check.
TEST(BridgeLoopTest, HealthIsRetriedEverySecondAndSessionsAreTwoSecondsApart) {
    ScriptedBridge env;
    env.health = {false, false, true, true};
    bridge_round(env);
    bridge_round(env);
    EXPECT_EQ(env.timeline,
              (std::vector<std::string>{"health down", "sleep 1000", "health down", "sleep 1000",
                                        "health 200", "session", "sleep 2000", "health 200",
                                        "session", "sleep 2000"}));
}

// Keeps a copy of each message's text, so the lines can be read after the logging call has
// returned.
class LineSink final : public fw::log::Sink {
  public:
    void write(const fw::log::Record& record) override { lines.emplace_back(record.message); }
    std::vector<std::string> lines;
};

TEST(BridgeLoopTest, OnlyABackEndThatIsOursIsAskedAndARefusalIsLoggedOncePerReason) {
    auto sink = std::make_shared<LineSink>();
    // The sink is global to the process, so it is taken out again right after the round, before
    // the checks. The shared pointer held here keeps its lines readable.
    fw::log::set_sink(sink);
    using api_process::BackendStanding;
    const api_process::BackendCheck foreign{BackendStanding::refused,
                                            "port 8765 is held by another user's program (uid 7)"};
    ScriptedBridge env;
    // Five answers that are not an acceptance, then the default one. Each costs a one-second pause
    // and none leads to a health check.
    env.checks = {
        {BackendStanding::pending, ""}, foreign, foreign, foreign, {BackendStanding::pending, ""}};
    env.health = {true};
    bridge_round(env);
    fw::log::set_sink(nullptr);
    // No request of any kind until the back end is ours; then health, then the session.
    EXPECT_EQ(env.timeline,
              (std::vector<std::string>{"pending", "sleep 1000", "refused: " + foreign.reason,
                                        "sleep 1000", "refused: " + foreign.reason, "sleep 1000",
                                        "refused: " + foreign.reason, "sleep 1000", "pending",
                                        "sleep 1000", "health 200", "session", "sleep 2000"}));
    // Three refusals with the same reason leave a single log line, so a port that stays occupied
    // does not fill the log.
    EXPECT_EQ(std::count(sink->lines.begin(), sink->lines.end(),
                         "download-watch shell bridge waits: " + foreign.reason),
              1);
}

// Linux allows 15 characters plus the terminating zero for a thread name, and "lirn-download-w" is
// exactly 15 long.
TEST(BridgeLoopTest, TheThreadNameFitsTheSystemLimit) {
    EXPECT_EQ(bridge_thread_system_name(), "lirn-download-w");
}

}  // namespace
}  // namespace lirn::download_watch_notify
