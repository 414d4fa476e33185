#include "api_process/supervisor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "api_process/constants.hpp"
#include "api_process/stop.hpp"

namespace lirn::api_process {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What answers on the port, as the probe sees it.
struct PortListener {
    int health = 200;  // 0: no answer
    bool library_settings = true;
    bool scan_blacklists = true;
    std::optional<std::string> version_body;
    int kills_survived = 0;  // clearing attempts it survives before it is gone
};

struct FakeChild : CompanionChild {
    explicit FakeChild(std::vector<std::string>& log, bool fail_kill)
        : events(log), kill_fails(fail_kill) {}
    ~FakeChild() override { events.push_back("child released"); }
    std::expected<void, std::string> kill() override {
        events.push_back("child killed");
        if (kill_fails)
            return std::unexpected("no such process");
        return {};
    }
    std::vector<std::string>& events;
    bool kill_fails;
};

// A scripted world around the supervisor: a listener on the port, a companion that answers health
// after a number of probes, a clock that only moves when the supervisor sleeps.
struct World {
    std::optional<PortListener> listener;
    bool reuse = false;
    std::optional<int> companion_ready_after_probes = 0;  // none: never ready
    std::optional<std::string> launch_error;
    std::optional<std::string> path_error;
    bool child_kill_fails = false;
    std::optional<std::string> cloud_env;
    std::optional<uid_t> foreign_owner;
    // The companion ends with this status after this many health probes of the readiness wait.
    std::optional<std::pair<int, std::string>> companion_exits;
    std::shared_ptr<CompanionExit> child_exit;

    std::chrono::steady_clock::time_point clock{};
    std::vector<milliseconds> sleeps;
    std::vector<std::string> probes;
    std::vector<std::string> events;  // launches, kills, port clearings
    std::vector<std::pair<LogLevel, std::string>> log;
    std::optional<LaunchSettings> launched;
    int companion_health_probes = 0;

    std::optional<ProbeAnswer> probe(std::string_view path) {
        probes.emplace_back(path);
        if (listener) {
            const auto& l = *listener;
            if (path == kHealthPath) {
                if (l.health == 0)
                    return std::nullopt;
                return ProbeAnswer{static_cast<std::uint16_t>(l.health), "{}"};
            }
            if (path == kLibrarySettingsPath)
                return ProbeAnswer{static_cast<std::uint16_t>(l.library_settings ? 200 : 404), ""};
            if (path == kScanBlacklistsPath)
                return ProbeAnswer{static_cast<std::uint16_t>(l.scan_blacklists ? 200 : 404), ""};
            if (path == kVersionPath) {
                if (!l.version_body)
                    return ProbeAnswer{404, ""};
                return ProbeAnswer{200, *l.version_body};
            }
        }
        if (launched && path == kHealthPath && companion_exits &&
            companion_health_probes++ >= companion_exits->first) {
            child_exit->set(companion_exits->second);
            return std::nullopt;
        }
        if (launched && path == kHealthPath && companion_ready_after_probes) {
            if (companion_health_probes++ >= *companion_ready_after_probes) {
                return ProbeAnswer{200, "{}"};
            }
        }
        return std::nullopt;
    }

    SupervisorPorts ports() {
        SupervisorPorts p;
        p.probe = [this](std::string_view path) { return probe(path); };
        p.reuse_enabled = [this] { return reuse; };
        p.kill_port_listeners = [this] {
            events.push_back("clear port");
            if (listener && listener->kills_survived-- <= 0)
                listener.reset();
        };
        p.foreign_listener_owner = [this] { return foreign_owner; };
        p.now = [this] { return clock; };
        p.sleep = [this](milliseconds d) {
            sleeps.push_back(d);
            clock += d;
        };
        p.companion_path = [this]() -> std::expected<std::filesystem::path, std::string> {
            if (path_error)
                return std::unexpected(*path_error);
            return std::filesystem::path("/opt/lirn/lirn-api");
        };
        p.executable_path = [] { return std::optional<std::string>("/opt/lirn/lirn"); };
        p.cloud_url_env = [this] { return cloud_env; };
        p.launch = [this](const LaunchSettings& s)
            -> std::expected<std::unique_ptr<CompanionChild>, std::string> {
            if (launch_error)
                return std::unexpected(*launch_error);
            launched = s;
            events.push_back("launch");
            auto child = std::make_unique<FakeChild>(events, child_kill_fails);
            child_exit = child->exit;
            return child;
        };
        p.log = [this](LogLevel level, std::string_view target, const std::string& message) {
            EXPECT_EQ(target, kLogTarget);
            log.emplace_back(level, message);
        };
        p.builtin_cloud_origin = "https://account.example";
        return p;
    }

    std::vector<std::string> log_texts() const {
        std::vector<std::string> texts;
        for (const auto& [level, text] : log)
            texts.push_back(text);
        return texts;
    }
};

const std::string kVersionOk = R"({"version":"V0.1.1.350"})";
const std::string kVersionOld = R"({"version":"V0.1.0.100"})";

TEST(SupervisorTest, NothingListeningStartsTheCompanionAndWaitsForHealth) {
    World world;
    world.companion_ready_after_probes = 3;
    world.cloud_env = "  https://cloud.example/  ";
    ApiProcessGuard guard;
    supervise_api(&guard, world.ports());

    ASSERT_TRUE(world.launched);
    EXPECT_EQ(world.launched->program, "/opt/lirn/lirn-api");
    EXPECT_THAT(
        world.launched->env,
        ElementsAre(
            std::pair<std::string, std::string>("LIRN_APP_LAUNCH_COMMAND", "\"/opt/lirn/lirn\""),
            std::pair<std::string, std::string>("LIRN_CLOUD_URL", "https://cloud.example/")));
    EXPECT_THAT(world.log_texts(),
                ElementsAre("Lirn API sidecar LIRN_CLOUD_URL -> https://cloud.example/",
                            "Lirn API subprocess started", "Lirn API ready"));
    EXPECT_THAT(world.sleeps, ElementsAre(milliseconds(20), milliseconds(30), milliseconds(40)));
    EXPECT_EQ(guard.record.phase, ApiPhase::Ready);
    EXPECT_TRUE(guard.record.holds_child);
    EXPECT_TRUE(guard.record.child);
    EXPECT_FALSE(guard.record.stop_done);
    EXPECT_THAT(world.events, ElementsAre("launch"));  // no clearing: nothing was on the port
}

TEST(SupervisorTest, CompatibilityDecidesReuseOrClearing) {
    struct Case {
        const char* name;
        bool reuse;
        bool settings_route;
        bool blacklist_route;
        std::optional<std::string> version;
        std::optional<std::string> stale_reason;  // none: reused at once
    };
    const Case cases[] = {
        {"matching version", false, true, true, kVersionOk, std::nullopt},
        {"switch waives version", true, true, true, kVersionOld, std::nullopt},
        {"switch waives missing version", true, true, true, std::nullopt, std::nullopt},
        {"other version", false, true, true, kVersionOld,
         "version mismatch (running V0.1.0.100, expected V0.1.1.350)"},
        {"no version", false, true, true, std::nullopt,
         "listener not compatible with current build"},
        {"unreadable version", false, true, true, "[\"V0.1.1.350\"]",
         "listener not compatible with current build"},
        {"no settings route", false, false, true, kVersionOk,
         "missing library routes (need /api/library/scan-blacklists)"},
        {"no settings route, switch on", true, false, true, kVersionOk,
         "missing library routes (need /api/library/scan-blacklists)"},
        {"no blacklist route", true, true, false, kVersionOld,
         "missing library routes (need /api/library/scan-blacklists)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.reuse = c.reuse;
        world.listener = PortListener{200, c.settings_route, c.blacklist_route, c.version};
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        if (!c.stale_reason) {
            EXPECT_THAT(world.log_texts(),
                        ElementsAre("Lirn API already listening on 127.0.0.1:8765, reusing "
                                    "existing process"));
            EXPECT_THAT(world.events, IsEmpty());
            EXPECT_EQ(guard.record.phase, ApiPhase::Ready);
            EXPECT_FALSE(guard.record.holds_child);
        } else {
            ASSERT_FALSE(world.log.empty());
            EXPECT_EQ(world.log[0], std::make_pair(LogLevel::Warn,
                                                   "Lirn API on 127.0.0.1:8765 is stale (" +
                                                       *c.stale_reason + "); restarting listener"));
            EXPECT_THAT(world.events, ElementsAre("clear port", "launch"));
            EXPECT_EQ(world.sleeps.front(), milliseconds(800));
            EXPECT_EQ(guard.record.phase, ApiPhase::Ready);
            EXPECT_TRUE(guard.record.holds_child);
        }
    }
}

TEST(SupervisorTest, StaleListenerSurvivingThreeClearingsIsFollowedByTheStartDecision) {
    const auto still = [](int n) {
        return "Stale Lirn API still listening on port 8765 (attempt " + std::to_string(n) + "/3)";
    };
    // Version mismatch, switch off: cleared three times, then an error. Its health answers must
    // not pass for a new companion's, so none is started.
    {
        World world;
        world.listener = PortListener{200, true, true, kVersionOld, 99};
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        EXPECT_THAT(world.events, ElementsAre("clear port", "clear port", "clear port"));
        const auto texts = world.log_texts();
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[1], still(1));
        EXPECT_EQ(texts[2], still(2));
        EXPECT_EQ(texts[3], still(3));
        EXPECT_EQ(world.log[3].first, LogLevel::Warn);
        EXPECT_EQ(world.log[4], std::make_pair(LogLevel::Error, stale_survivor_text()));
        EXPECT_EQ(guard.record.phase, ApiPhase::Error);
        EXPECT_EQ(guard.record.error_text,
                  "端口 8765 上不兼容的 Lirn API 无法停止，Lirn API 无法启动");
        EXPECT_FALSE(guard.record.holds_child);
    }
    // Missing routes but the switch on: after the clearings it is reused, routes or not.
    {
        World world;
        world.reuse = true;
        world.listener = PortListener{200, false, true, kVersionOld, 99};
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        EXPECT_THAT(world.events, ElementsAre("clear port", "clear port", "clear port"));
        EXPECT_EQ(world.log_texts().back(),
                  "Lirn API already listening on 127.0.0.1:8765, reusing existing process");
        EXPECT_EQ(guard.record.phase, ApiPhase::Ready);
        EXPECT_FALSE(guard.record.holds_child);
    }
    // Cleared by the first attempt: no "still listening" line.
    {
        World world;
        world.listener = PortListener{200, true, true, kVersionOld, 0};
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        for (const auto& text : world.log_texts()) {
            EXPECT_EQ(text.find("still listening"), std::string::npos);
        }
        EXPECT_THAT(world.events, ElementsAre("clear port", "launch"));
    }
}

TEST(SupervisorTest, AnotherUsersListenerIsNeverUsedOrSignalled) {
    const std::string text = "端口 8765 已被另一个用户（uid 1001）的程序占用，Lirn API 无法启动";
    EXPECT_EQ(foreign_listener_text(1001), text);
    // Compatible in every way, yet not ours: not probed, not cleared, no companion.
    {
        World world;
        world.listener = PortListener{200, true, true, kVersionOk};
        world.reuse = true;
        world.foreign_owner = 1001;
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        EXPECT_THAT(world.probes, IsEmpty());
        EXPECT_THAT(world.events, IsEmpty());
        EXPECT_EQ(guard.record.phase, ApiPhase::Error);
        EXPECT_EQ(guard.record.error_text, text);
        EXPECT_THAT(world.log, ElementsAre(std::make_pair(LogLevel::Error, text)));
    }
    // Another user's program that takes the port while the companion starts: its health answer
    // is not the companion's.
    {
        World world;
        ApiProcessGuard guard;
        auto ports = world.ports();
        ports.foreign_listener_owner = [&]() -> std::optional<uid_t> {
            if (world.launched)
                return 1001;
            return std::nullopt;
        };
        supervise_api(&guard, ports);
        EXPECT_EQ(guard.record.phase, ApiPhase::Error);
        EXPECT_EQ(guard.record.error_text, text);
        EXPECT_THAT(world.events,
                    ElementsAre("launch", "child killed", "child released", "clear port"));
    }
}

TEST(SupervisorTest, ACompanionEndingDuringTheWaitEndsItAtOnceWithItsExitStatus) {
    World world;
    world.companion_ready_after_probes = std::nullopt;
    world.companion_exits = std::pair{2, std::string("exit code 3")};
    ApiProcessGuard guard;
    supervise_api(&guard, world.ports());

    const std::string text = "Lirn API 在就绪前退出（exit code 3）";
    EXPECT_EQ(early_exit_text("exit code 3"), text);
    EXPECT_EQ(guard.record.phase, ApiPhase::Error);
    EXPECT_EQ(guard.record.error_text, text);
    EXPECT_FALSE(guard.record.holds_child);
    EXPECT_LE(world.sleeps.size(), 3u);  // not the 30 s deadline
    // Released, not killed: no "Failed to kill … No such process" after it.
    EXPECT_THAT(world.events, ElementsAre("launch", "child released", "clear port"));
    const auto texts = world.log_texts();
    EXPECT_THAT(std::vector(texts.end() - 3, texts.end()),
                ElementsAre(text, "Lirn API sidecar already exited (exit code 3)",
                            "Ensuring Lirn API listener on port 8765 is stopped"));
    EXPECT_EQ(world.log[texts.size() - 3].first, LogLevel::Error);
}

TEST(SupervisorTest, UnhealthyListenerIsLeftAloneAndTheCompanionStarted) {
    for (int health : {503, 0}) {
        World world;
        world.listener = PortListener{health, true, true, kVersionOk};
        world.companion_ready_after_probes = std::nullopt;
        world.listener->health = health;
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        // Never cleared before the start; only the time-out stop clears the port.
        EXPECT_THAT(world.events,
                    ElementsAre("launch", "child killed", "child released", "clear port"));
        EXPECT_EQ(guard.record.phase, ApiPhase::Error);
    }
}

TEST(SupervisorTest, ReadinessTimeOutStopsTheCompanionOnce) {
    World world;
    world.companion_ready_after_probes = std::nullopt;
    ApiProcessGuard guard;
    supervise_api(&guard, world.ports());

    const std::string text = "Lirn API 在 30 秒内未就绪（127.0.0.1:8765/api/health）";
    EXPECT_EQ(readiness_timeout_text(), text);
    EXPECT_EQ(guard.record.phase, ApiPhase::Error);
    EXPECT_EQ(guard.record.error_text, text);
    EXPECT_TRUE(guard.record.stop_done);
    EXPECT_FALSE(guard.record.holds_child);
    EXPECT_FALSE(guard.record.child);
    EXPECT_THAT(world.events,
                ElementsAre("launch", "child killed", "child released", "clear port"));
    const auto texts = world.log_texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(world.log[2], std::make_pair(LogLevel::Error, text));
    EXPECT_EQ(texts[3], "Stopping Lirn API sidecar");
    EXPECT_EQ(texts[4], "Ensuring Lirn API listener on port 8765 is stopped");

    // Pauses grow by 10 ms up to 100 ms, and the waits add up to the deadline.
    ASSERT_GE(world.sleeps.size(), 10u);
    EXPECT_THAT(std::vector(world.sleeps.begin(), world.sleeps.begin() + 10),
                ElementsAre(milliseconds(20), milliseconds(30), milliseconds(40), milliseconds(50),
                            milliseconds(60), milliseconds(70), milliseconds(80), milliseconds(90),
                            milliseconds(100), milliseconds(100)));
    milliseconds total{0};
    for (auto s : world.sleeps)
        total += s;
    EXPECT_GE(total, std::chrono::seconds(30));
    EXPECT_LT(total, std::chrono::seconds(30) + milliseconds(100));

    // The stop at exit afterwards does nothing.
    const auto events_before = world.events.size();
    const auto log_before = world.log.size();
    stop_api_child(guard.record, world.ports().kill_port_listeners, world.ports().log);
    EXPECT_EQ(world.events.size(), events_before);
    EXPECT_EQ(world.log.size(), log_before);
}

TEST(SupervisorTest, StartFailuresAreRecordedWithoutWaiting) {
    {
        World world;
        world.launch_error = "No such file or directory";
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        const std::string failure = "failed to spawn lirn-api sidecar: No such file or directory";
        EXPECT_EQ(world.log.back(),
                  std::make_pair(LogLevel::Error, "Lirn API subprocess spawn failed: " + failure));
        EXPECT_EQ(guard.record.phase, ApiPhase::Error);
        EXPECT_EQ(guard.record.error_text, failure);
        EXPECT_THAT(world.sleeps, IsEmpty());
    }
    {
        World world;
        world.path_error = "executable folder unknown";
        ApiProcessGuard guard;
        supervise_api(&guard, world.ports());
        EXPECT_EQ(guard.record.error_text,
                  "lirn-api sidecar missing (run scripts/run.sh first): executable folder unknown");
        EXPECT_FALSE(world.launched);
    }
}

TEST(SupervisorTest, CompanionStartedAfterTheStopAtExitIsStoppedAtOnce) {
    // The main window closed while the supervisor was still clearing the port: the stop at exit
    // has run by the time the companion is up.
    World world;
    ApiProcessGuard guard;
    auto ports = world.ports();
    const auto launch = ports.launch;
    ports.launch = [&](const LaunchSettings& settings) {
        {
            std::lock_guard lock(guard.mutex);
            stop_api_child(guard.record, ports.kill_port_listeners, ports.log);
        }
        return launch(settings);
    };
    supervise_api(&guard, ports);
    EXPECT_THAT(world.events,
                ElementsAre("clear port", "launch", "child killed", "child released"));
    EXPECT_FALSE(guard.record.holds_child);
    EXPECT_FALSE(guard.record.child);
    EXPECT_EQ(guard.record.phase, ApiPhase::Starting);
    EXPECT_EQ(world.log_texts().back(), "Stopping Lirn API sidecar");
    EXPECT_EQ(world.companion_health_probes, 0);  // no readiness wait
}

TEST(SupervisorTest, NothingChangesTheRecordAfterTheStopAtExit) {
    // The stop at exit runs while a readiness probe is under way, and that probe then passes.
    World world;
    ApiProcessGuard guard;
    auto ports = world.ports();
    const auto probe = ports.probe;
    ports.probe = [&](std::string_view path) {
        if (world.launched) {
            std::lock_guard lock(guard.mutex);
            stop_api_child(guard.record, ports.kill_port_listeners, ports.log);
        }
        return probe(path);
    };
    supervise_api(&guard, ports);
    EXPECT_EQ(guard.record.phase, ApiPhase::Starting);
    EXPECT_EQ(guard.record.error_text, std::nullopt);
    for (const auto& text : world.log_texts()) {
        EXPECT_NE(text, "Lirn API ready");
    }
    EXPECT_THAT(world.events,
                ElementsAre("launch", "child killed", "child released", "clear port"));

    // Stopped during a wait that would have timed out: no time-out text afterwards either.
    World slow;
    slow.companion_ready_after_probes = std::nullopt;
    ApiProcessGuard stopped;
    auto slow_ports = slow.ports();
    const auto sleep = slow_ports.sleep;
    slow_ports.sleep = [&](milliseconds d) {
        if (slow.sleeps.size() == 5) {
            std::lock_guard lock(stopped.mutex);
            stop_api_child(stopped.record, slow_ports.kill_port_listeners, slow_ports.log);
        }
        sleep(d);
    };
    supervise_api(&stopped, slow_ports);
    EXPECT_EQ(stopped.record.phase, ApiPhase::Starting);
    EXPECT_EQ(slow.sleeps.size(), 6u);
    EXPECT_NE(slow.log_texts().back(), readiness_timeout_text());
}

TEST(SupervisorTest, MissingRecordLogsAndStartsNothing) {
    World world;
    supervise_api(nullptr, world.ports());
    EXPECT_THAT(world.log_texts(),
                ElementsAre("ApiProcessGuard state missing; cannot start Lirn API"));
    EXPECT_FALSE(world.launched);
}

TEST(SupervisorTest, CloudUrlHandedToTheCompanion) {
    EXPECT_EQ(companion_cloud_url(" https://c.example \n", "https://b"), "https://c.example");
    EXPECT_EQ(companion_cloud_url(" \u3000 ", "https://b"), "https://b");
    EXPECT_EQ(companion_cloud_url("\u3000https://c.example\u3000", "https://b"),
              "https://c.example");
    EXPECT_EQ(companion_cloud_url(std::nullopt, "https://b"), "https://b");

    // A user-info part never reaches the log.
    World world;
    world.cloud_env = "https://user:secret@c.example/x";
    ApiProcessGuard guard;
    supervise_api(&guard, world.ports());
    EXPECT_EQ(world.launched->env.back().second, "https://user:secret@c.example/x");
    EXPECT_EQ(world.log_texts().front(),
              "Lirn API sidecar LIRN_CLOUD_URL -> https://***@c.example/x");
}

TEST(StopTest, RunsOnceAndAlwaysClearsThePort) {
    std::vector<std::string> events;
    std::vector<std::string> log;
    const auto clear = [&] { events.push_back("clear port"); };
    const LogFn log_fn = [&](LogLevel, std::string_view, const std::string& m) {
        log.push_back(m);
    };

    // A held companion whose kill fails: logged, flag cleared, port still cleared.
    ApiRecord record;
    record.child = std::make_unique<FakeChild>(events, /*kill_fails=*/true);
    record.holds_child = true;
    record.phase = ApiPhase::Ready;
    stop_api_child(record, clear, log_fn);
    EXPECT_THAT(log, ElementsAre("Stopping Lirn API sidecar",
                                 "Failed to kill Lirn API sidecar: no such process",
                                 "Ensuring Lirn API listener on port 8765 is stopped"));
    EXPECT_THAT(events, ElementsAre("child killed", "child released", "clear port"));
    EXPECT_FALSE(record.holds_child);
    EXPECT_TRUE(record.stop_done);
    EXPECT_EQ(record.phase, ApiPhase::Ready);

    // The second call does nothing at all.
    stop_api_child(record, clear, log_fn);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(events.size(), 3u);

    // A reused back end (no child): only the port clearing.
    ApiRecord reused;
    log.clear();
    events.clear();
    stop_api_child(reused, clear, log_fn);
    EXPECT_THAT(log, ElementsAre("Ensuring Lirn API listener on port 8765 is stopped"));
    EXPECT_THAT(events, ElementsAre("clear port"));
}

}  // namespace
}  // namespace lirn::api_process
