/*
 * Tests the HTTP probe in two layers. The parsing tests feed plain strings to the functions that
 * read an answer, a version body and the reuse switch; the socket tests send real requests over
 * loopback to a server that each test scripts with a handler. Those handlers misbehave in
 * different ways (silence, no close, trickling, too much data), and each time the probe has to
 * give nullopt instead of a partial answer.
 */
#include "api_process/probe.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "http_client/tests/one_shot_server.hpp"

namespace lirn::api_process {
namespace {

// The status is the second whitespace-separated word of the head, and the first word is not
// checked, so "ANYTHING 404" parses. A missing, non-numeric, negative or too large number such as
// 70000 makes the whole answer nullopt.
TEST(ProbeParseTest, StatusAndBody) {
    struct Case {
        std::string raw;
        std::optional<ProbeAnswer> expected;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"status\":\"ok\"}",
         ProbeAnswer{200, "{\"status\":\"ok\"}"}},
        {"HTTP/1.1 503 Service Unavailable\r\n\r\n", ProbeAnswer{503, ""}},
        {"ANYTHING 404\r\n\r\nx", ProbeAnswer{404, "x"}},
        {"  HTTP/1.0   204   \r\n\r\n", ProbeAnswer{204, ""}},
        // Only the first blank line ends the head; chunk framing stays in the body.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         ProbeAnswer{200, "2\r\nok\r\n0\r\n\r\n"}},
        // Invalid UTF-8 in the body becomes U+FFFD.
        {"HTTP/1.1 200 OK\r\n\r\na\xff"
         "b",
         ProbeAnswer{200,
                     "a\xEF\xBF\xBD"
                     "b"}},
        {"HTTP/1.1 200 OK\nHeader: x\n\n{}", std::nullopt},  // bare line feeds only
        {"HTTP/1.1\r\n\r\n", std::nullopt},
        {"HTTP/1.1 OK\r\n\r\n", std::nullopt},
        {"HTTP/1.1 70000 Big\r\n\r\n", std::nullopt},
        {"HTTP/1.1 -1 Neg\r\n\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_probe_response(c.raw), c.expected) << c.raw;
    }
}

TEST(ProbeParseTest, VersionBody) {
    struct Case {
        std::string body;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({"version":"V0.1.1.350"})", "V0.1.1.350"},
        {" \t\r\n{\"version\":\"v0.1.1.350 \",\"x\":1}\n ", "v0.1.1.350 "},
        {R"({"version":350})", std::nullopt},
        {R"({"version":null})", std::nullopt},
        {R"({"version":{"v":"V0.1.1.350"}})", std::nullopt},
        {R"(["V0.1.1.350"])", std::nullopt},
        {R"({"name":"lirn"})", std::nullopt},
        {R"({"version":"V0.1.1.350"}x)", std::nullopt},
        {R"({"version":"V0.1.1.350"}{})", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_api_version(c.body), c.expected) << c.body;
    }
}

TEST(ProbeParseTest, ReuseSwitchIsExactAndCaseSensitive) {
    for (const char* on : {"1", "true", "TRUE", "yes", "YES"}) {
        EXPECT_TRUE(reuse_switch_on(on)) << on;
    }
    for (const char* off : {"", "Yes", "True", "on", " 1", "1 ", "0", "false", "yes\n"}) {
        EXPECT_FALSE(reuse_switch_on(off)) << off;
    }
    // A null pointer is what getenv returns for an unset variable, and it counts as off.
    EXPECT_FALSE(reuse_switch_on(nullptr));
}

using lirn::testing::OneShotServer;
using lirn::testing::send_text;

// The short receive time-out keeps the tests with a silent listener quick. Settings not assigned
// here keep their defaults, and a test may tighten them on the returned copy.
ProbeTarget target_of(const OneShotServer& server) {
    ProbeTarget t;
    t.port = server.port();
    t.receive_timeout = std::chrono::milliseconds(200);
    return t;
}

// Waits until the client closes its end (bounded by the client's own receive time-out).
void wait_for_client_close(int fd) {
    char c;
    // recv gives 0 when the peer closes and -1 on an error, and either one ends the loop. Bytes
    // that still arrive are dropped.
    while (::recv(fd, &c, 1, 0) > 0) {
    }
}

TEST(ProbeSocketTest, ReadsAnAnswerToTheEndOfTheStream) {
    std::optional<ProbeAnswer> answer;
    {
        OneShotServer server([](int fd, const std::string&) {
            // Head and body go out in separate sends, so the probe cannot count on one read
            // delivering the whole answer.
            send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
            send_text(fd, "{}");
        });
        answer = probe_http("/api/health", target_of(server));
        // The probe reads to the end of the stream, so its request has to ask for Connection:
        // close.
        EXPECT_EQ(server.request(),
                  "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                      "\r\nConnection: close\r\n\r\n");
    }
    EXPECT_EQ(answer, (ProbeAnswer{200, "{}"}));
}

TEST(ProbeSocketTest, SilentOrLingeringListenerGivesNoAnswer) {
    // Accepts and never writes.
    {
        OneShotServer server([](int fd, const std::string&) { wait_for_client_close(fd); });
        EXPECT_EQ(probe_http("/api/health", target_of(server)), std::nullopt);
    }
    // A complete answer, but the connection stays open: the read ends in the time-out.
    {
        OneShotServer server([](int fd, const std::string&) {
            send_text(fd, "HTTP/1.1 200 OK\r\n\r\n{}");
            wait_for_client_close(fd);
        });
        // The status and body did arrive, yet without the end of the stream the result is nullopt.
        EXPECT_EQ(probe_http("/api/health", target_of(server)), std::nullopt);
    }
}

TEST(ProbeSocketTest, AnAnswerTricklingInEndsAtTheProbesDeadline) {
    // One byte every 50 ms keeps every single read short of the receive time-out, for 10 s
    // unless the client goes away first.
    std::chrono::steady_clock::duration took{};
    {
        OneShotServer server([](int fd, const std::string&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            send_text(fd, "HTTP/1.1 200 OK\r\n\r\n");
            // MSG_NOSIGNAL turns a write to a closed connection into a failed send, which ends the
            // loop. Otherwise SIGPIPE would kill the whole test process.
            while (std::chrono::steady_clock::now() < until &&
                   ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        auto target = target_of(server);
        // Bytes come every 50 ms and the receive time-out is 200 ms, so only this overall limit
        // can stop the probe.
        target.deadline = std::chrono::milliseconds(500);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(probe_http("/api/health", target), std::nullopt);
        took = std::chrono::steady_clock::now() - start;
    }
    // Five seconds leaves a slow machine ample room beyond the 500 ms limit, yet stays well under
    // the 10 s for which the server may trickle.
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(ProbeSocketTest, OversizedAnswerGivesNoAnswer) {
    OneShotServer server([](int fd, const std::string&) {
        send_text(fd, "HTTP/1.1 200 OK\r\n\r\n");
        // The body is four times the limit set below. An answer over the limit is dropped whole,
        // not cut to 16 KiB.
        send_text(fd, std::string(64 * 1024, 'x'));
    });
    auto target = target_of(server);
    target.max_response_bytes = 16 * 1024;
    EXPECT_EQ(probe_http("/api/health", target), std::nullopt);
}

TEST(ProbeSocketTest, NothingListeningGivesNoAnswer) {
    std::uint16_t port;
    {
        OneShotServer server([](int, const std::string&) {});
        port = server.port();
        // Proves that the port accepted connections while the server was up, so the failures below
        // come from its closing and not from a wrong port number.
        ASSERT_TRUE(port_accepts_connection(target_of(server)));
    }
    ProbeTarget target;
    target.port = port;  // closed again
    EXPECT_FALSE(port_accepts_connection(target));
    EXPECT_EQ(probe_http("/api/health", target), std::nullopt);
    EXPECT_FALSE(check_library_routes(target));
    EXPECT_EQ(fetch_api_version(target), std::nullopt);
    EXPECT_FALSE(api_version_matches(target));
}

// A 500 answer still matches because only the body is read, so a caller that needs a healthy back
// end must check health separately. The version in the body has to equal the built-in one, and
// this literal must change along with it.
TEST(ProbeSocketTest, VersionIsReadWhateverTheStatus) {
    OneShotServer server([](int fd, const std::string&) {
        send_text(fd, "HTTP/1.1 500 Internal\r\n\r\n{\"version\":\"V0.1.1.350\"}");
    });
    EXPECT_TRUE(api_version_matches(target_of(server)));
    EXPECT_EQ(server.request().substr(0, 21), "GET /api/version HTTP");
}

}  // namespace
}  // namespace lirn::api_process
