// The platform core: thread names, the fake main loop and its manual clock, the fake backend.
#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_platform.hpp"
#include "platform/fmt.hpp"
#include "platform/thread_name.hpp"

namespace plat {
namespace {

TEST(ThreadName, KeepsFifteenBytesWithoutSplittingACharacter) {
    EXPECT_EQ(truncated_thread_name("main"), "main");
    EXPECT_EQ(truncated_thread_name("lirn-download-watch-bridge"), "lirn-download-w");
    // "lirn-主线程-xyz": 5 + 3×3 bytes = 14, then "-x" would pass 15 only by one byte.
    EXPECT_EQ(truncated_thread_name("lirn-主线程-xyz"), "lirn-主线程-");
    // The first ten bytes plus one three-byte character make 13; a second character would need 16,
    // so it is dropped whole.
    EXPECT_EQ(truncated_thread_name("lirn-drag-主线程"), "lirn-drag-主");
    // Runs in a thread of its own so that the test runner's thread keeps its name.
    std::thread([] {
        set_current_thread_name("lirn-main-follow-drag");
        EXPECT_EQ(current_thread_name(), "lirn-main-follo");
    }).join();
}

// A callback that returns true runs again after the same interval. The repeating timer is due at
// 40, 80 and 120 ms, and its third run returns false, so nothing fires at 160.
TEST(FakeLoop, TimersFireInTimeOrderAsTheClockAdvances) {
    auto p = fake::make_platform();
    auto& loop = p->fake_loop();
    std::vector<std::string> fired;
    int repeats = 0;
    loop.add_timer(std::chrono::milliseconds(40), [&] {
        fired.push_back(plat::fmt("40ms#{}", ++repeats));
        return repeats < 3;
    });
    auto cancelled = loop.add_timer(std::chrono::milliseconds(50), [&] {
        fired.push_back("cancelled");
        return false;
    });
    loop.add_timer(std::chrono::milliseconds(100), [&] {
        fired.push_back("100ms");
        loop.post([&] { fired.push_back("posted by the timer"); });
        return false;
    });
    loop.cancel_timer(cancelled);
    // Stops at 99 ms, one short of the 100 ms timer.
    loop.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(fired, (std::vector<std::string>{"40ms#1", "40ms#2"}));
    // Moves the clock to 199 ms. The callback posted at 100 ms runs before the timer due at 120,
    // so posted work is not held back until the advance ends.
    loop.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(fired, (std::vector<std::string>{"40ms#1", "40ms#2", "100ms", "posted by the timer",
                                               "40ms#3"}));
}

// Calls through the Platform interface must reach the same objects that the test inspects. The
// space in the address is recorded unchanged.
TEST(FakePlatform, HandsOutItsOwnAreasAndRecordsTheirCalls) {
    auto p = fake::make_platform();
    Platform& seam = *p;
    EXPECT_EQ(&seam.windows(), &p->windows());
    EXPECT_EQ(&seam.launcher(), &p->launcher());
    ASSERT_TRUE(seam.launcher().open_uri("https://example.com/a b"));
    EXPECT_EQ(p->launcher().opened(), std::vector<std::string>{"https://example.com/a b"});
    EXPECT_TRUE(p->calls().contains("launcher.open_uri https://example.com/a b"));
}

// Doubled braces print as single ones and use up no argument; a placeholder without an argument
// stays as "{}".
TEST(Fmt, FillsPlaceholdersInOrder) {
    EXPECT_EQ(plat::fmt("{} {} {}", "a", 2, true), "a 2 true");
    EXPECT_EQ(plat::fmt("{{}} {}", 1.5), "{} 1.5");
    EXPECT_EQ(plat::fmt("{} and {}", std::string("one")), "one and {}");
}

}  // namespace
}  // namespace plat
