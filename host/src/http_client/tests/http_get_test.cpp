/*
 * Runs the short GET against a real loopback server, so libcurl's own handling of lengths, chunks
 * and closed connections is part of what is tested. Each reply comes from its own server, whose
 * scope decides when its port stops listening. One test walks replies around an 8-byte limit, the
 * other covers failures that do not depend on the body's size.
 */
#include <gtest/gtest.h>

#include <string>

#include "http_client/http_client.hpp"
#include "http_client/tests/one_shot_server.hpp"

namespace lirn::http_client {
namespace {

using lirn::testing::OneShotServer;

// A server that answers one request with a fixed reply.
struct OneReplyServer {
    explicit OneReplyServer(std::string text)
        : server([text = std::move(text)](int fd, const std::string&) {
              lirn::testing::send_text(fd, text);
          }) {}
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/image";
    }
    OneShotServer server;
};

// `head` is the status and any header lines, without a final line break. A head that gives no
// length, like plain "200 OK", leaves the closing of the connection as the only end of the body.
std::string reply(std::string_view head, std::string_view body) {
    return "HTTP/1.1 " + std::string(head) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

TEST(HttpGet, ABodyOverTheLimitFailsOrIsCutAsAsked) {
    constexpr std::size_t kLimit = 8;
    // One chunk of 9 bytes, then the zero chunk that ends the body; no total is announced, so the
    // excess shows only while reading.
    const std::string chunked_nine = "9\r\n123456789\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        std::string reply;
        LongBody long_body;
        std::optional<std::string> body;  // none: fails with kBodyTooLong
    };
    const Case cases[] = {
        {"announced, fits", reply("200 OK\r\nContent-Length: 8", "12345678"), LongBody::fail,
         "12345678"},
        {"announced, one byte over", reply("200 OK\r\nContent-Length: 9", "123456789"),
         LongBody::fail, std::nullopt},
        {"chunked, one byte over", reply("200 OK\r\nTransfer-Encoding: chunked", chunked_nine),
         LongBody::fail, std::nullopt},
        {"unannounced, one byte over", reply("200 OK", "123456789"), LongBody::fail, std::nullopt},
        {"announced, kept in part", reply("200 OK\r\nContent-Length: 9", "123456789"),
         LongBody::keep_start, "12345678"},
    };
    for (const auto& c : cases) {
        OneReplyServer server(c.reply);
        auto answer = http_get(server.url(), std::chrono::seconds(10), kLimit, {}, c.long_body);
        if (c.body) {
            ASSERT_TRUE(answer) << c.name << ": " << answer.error();
            EXPECT_EQ(answer->status, 200) << c.name;
            EXPECT_EQ(answer->body, *c.body) << c.name;
        } else {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_EQ(answer.error(), kBodyTooLong) << c.name;
        }
    }
}

TEST(HttpGet, AnErrorStatusOrAClosedPortFails) {
    {
        // Two bytes are well under the limit of 64, so only the status can make this fail.
        OneReplyServer server(reply("404 Not Found\r\nContent-Length: 2", "{}"));
        EXPECT_FALSE(http_get(server.url(), std::chrono::seconds(10), 64, {}, LongBody::fail));
    }
    // A port nobody listens on any more.
    std::string url;
    {
        OneReplyServer server(reply("200 OK\r\nContent-Length: 0", ""));
        url = server.url();
        // Uses up the server's one connection, which its destructor waits for, and shows that the
        // port did answer before it was closed.
        ASSERT_TRUE(http_get(url, std::chrono::seconds(10)));
    }
    EXPECT_FALSE(http_get(url, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace lirn::http_client
