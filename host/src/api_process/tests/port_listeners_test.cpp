/*
 * Follows a listener from the kernel's TCP tables to its end: table text is parsed into inode and
 * owner pairs, a temporary directory laid out like /proc links those inodes to process ids, and
 * finally a forked child with a real listening socket is killed. The parsing test and the FakeProc
 * test share the two tables below, so changing a row shifts the expectations of both. The user id
 * passed in decides which listeners count as one's own.
 */
#include "api_process/port_listeners.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "http_client/tests/one_shot_server.hpp"

namespace lirn::api_process {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Port 8765 is 0x223D, 18765 is 0x494D.
constexpr std::string_view kTcpTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:494D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "333 1 0 100 0 0 10 0\n"
    "   2: 0100007F:223D 0100007F:B0B0 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "444 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 0 "
    "1 0 100 0 0 10 0\n"
    "   4: 00000000:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "555 1 0 100 0 0 10 0\n"
    "   5: short line 0A\n"
    "   6: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 "
    "666 1 0 100 0 0 10 0\n";
// The address is ::1, printed as four 32-bit words, so its last word reads 01000000 on a
// little-endian machine. Inode 222 appears only here, which makes it the proof that the second
// table is read.
constexpr std::string_view kTcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue "
    "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:223D 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000  1000        0 222 1 0 100 0 0 10 0\n";

TEST(PortListenersTest, ListenersOfThePortFromTheTables) {
    // Established connections, inode 0, other ports and short lines are skipped; each listener
    // comes with its owner.
    EXPECT_THAT(parse_listening_sockets(kTcpTable, 8765),
                ElementsAre(ListeningSocket{111, 1000}, ListeningSocket{555, 1000},
                            ListeningSocket{666, 1001}));
    EXPECT_THAT(parse_listening_sockets(kTcp6Table, 8765), ElementsAre(ListeningSocket{222, 1000}));
    EXPECT_THAT(parse_listening_sockets(kTcpTable, 18765), ElementsAre(ListeningSocket{333, 1000}));
    EXPECT_THAT(parse_listening_sockets("", 8765), IsEmpty());

    // A socket's link under a process's fd directory reads socket:[inode]. The whole text has to
    // match, so "socket:[12a]" gives nullopt and not 12.
    EXPECT_EQ(parse_socket_link("socket:[111]"), 111u);
    for (const char* bad : {"pipe:[111]", "socket:[]", "socket:[12a]", "/dev/null", "socket:[1"}) {
        EXPECT_EQ(parse_socket_link(bad), std::nullopt) << bad;
    }
}

class FakeProc : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs out of each other's directories.
        root_ = std::filesystem::temp_directory_path() /
                ("lirn-proc-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "net");
        // The unnamed stream is destroyed at the end of the statement, so the table is flushed and
        // closed before a test reads it.
        std::ofstream(root_ / "net/tcp") << kTcpTable;
        std::ofstream(root_ / "net/tcp6") << kTcp6Table;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // The link is left dangling on purpose: only its text matters. Using the same n twice for one
    // pid throws, because the link already exists.
    void fd(int pid, int n, const std::string& target) {
        const auto dir = root_ / std::to_string(pid) / "fd";
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(target, dir / std::to_string(n));
    }

    std::filesystem::path root_;
};

TEST_F(FakeProc, EachListeningProcessOnceAcrossBothTables) {
    fd(100, 3, "socket:[111]");
    fd(100, 4, "socket:[222]");  // the same process on the IPv6 address too
    fd(200, 5, "socket:[333]");  // port 18765
    fd(300, 0, "/dev/null");
    fd(400, 7, "socket:[555]");
    fd(500, 1, "socket:[444]");  // an established connection on the port
    // A directory whose name is not a number must not upset the scan.
    std::filesystem::create_directories(root_ / "self" / "fd");
    fd(600, 3, "socket:[666]");  // another user's listener
    // Process 100 holds inodes 111 and 222 but is listed once, and 400 holds 555. Process 500 has
    // only the established connection 444, and 600 belongs to user 1001.
    EXPECT_THAT(port_listener_pids(root_, 8765, 1000), ElementsAre(100, 400));
    EXPECT_THAT(port_listener_pids(root_, 18765, 1000), ElementsAre(200));
    EXPECT_THAT(port_listener_pids(root_, 9999, 1000), IsEmpty());
    // Only the owner's own listeners are ever candidates for a kill.
    EXPECT_THAT(port_listener_pids(root_, 8765, 1001), ElementsAre(600));

    // The answer is the other party's user id: user 1000 is told 1001 because of inode 666. On
    // 18765 the sole listener belongs to 1000, so it is foreign only when 1001 asks.
    EXPECT_EQ(foreign_listener_owner(root_, 8765, 1000), 1001u);
    EXPECT_EQ(foreign_listener_owner(root_, 18765, 1000), std::nullopt);
    EXPECT_EQ(foreign_listener_owner(root_, 18765, 1001), 1000u);
}

TEST(PortClearingTest, KillsARealListenerAndLogsIt) {
    const auto [listen_fd, port] = lirn::testing::listen_on_loopback();
    ASSERT_GE(listen_fd, 0);

    // The socket is opened before the fork so that the child inherits it and becomes its holder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never fall through into the test code. A handled signal makes pause return,
    // hence the loop.
    if (child == 0) {
        for (;;)
            ::pause();
    }
    // Only the child holds the listener from here on.
    ::close(listen_fd);

    std::vector<std::string> log;
    PortClearing clearing;
    clearing.target.port = port;
    // Seen as another user's listener, it is left alone.
    clearing.owner = ::getuid() + 1;
    kill_port_listeners([&](LogLevel, std::string_view, const std::string& m) { log.push_back(m); },
                        clearing);
    // With WNOHANG, waitpid returns 0 while the child is still running, and nothing is reaped, so
    // the later wait can still collect it.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the listener is still running";
    EXPECT_THAT(
        log, ElementsAre("Not killing the listener on port " + std::to_string(port) +
                         ": it belongs to another user (uid " + std::to_string(::getuid()) + ")"));
    log.clear();

    clearing.owner = ::getuid();
    kill_port_listeners([&](LogLevel, std::string_view, const std::string& m) { log.push_back(m); },
                        clearing);
    int status = 0;
    // This wait blocks until the child is gone. Its socket is closed by then, which the last call
    // below needs to find the port silent.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_THAT(log, ElementsAre("Killing process listening on port " + std::to_string(port) +
                                 " (pid=" + std::to_string(child) + ")"));

    // Nothing answers any more: no scan, no line.
    log.clear();
    kill_port_listeners([&](LogLevel, std::string_view, const std::string& m) { log.push_back(m); },
                        clearing);
    EXPECT_THAT(log, IsEmpty());
}

}  // namespace
}  // namespace lirn::api_process
