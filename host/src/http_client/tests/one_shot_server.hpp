/*
 * Runs a one-connection server on a background thread for tests. The constructor binds the port
 * before it starts the thread, so port() can be used at once; the thread then accepts, reads up to
 * the blank line that ends the request head, runs the behaviour and closes the connection. A test
 * has to connect once, because the destructor joins that thread before it closes the listening
 * socket.
 */
#pragma once
// For tests: loopback listeners on ephemeral ports, and a server that answers one connection with a
// scripted reply. The behaviour gets the connection and the request head once it has arrived.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace lirn::testing {

struct LoopbackListener {
    int fd = -1;  // -1 when the socket could not be bound or put to listen
    std::uint16_t port = 0;
};

inline LoopbackListener listen_on_loopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still 0, which lets the kernel pick a free one; getsockname then
    // writes the chosen port back into `address`.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return {fd, ntohs(address.sin_port)};
}

class OneShotServer {
  public:
    using Behaviour = std::function<void(int fd, const std::string& request)>;

    explicit OneShotServer(Behaviour behaviour) {
        const LoopbackListener listener = listen_on_loopback();
        EXPECT_GE(listener.fd, 0) << "no loopback listener";
        listen_fd_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this, behaviour] {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string request;
            char buffer[1024];
            // A head may come in several pieces, so the whole text is searched again after each; a
            // client that closes early leaves a partial request for the behaviour.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            request_ = request;
            behaviour(fd, request);
            ::close(fd);
        });
    }
    ~OneShotServer() {
        thread_.join();
        ::close(listen_fd_);
    }

    std::uint16_t port() const { return port_; }
    const std::string& request() const { return request_; }

  private:
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::string request_;
    std::thread thread_;
};

// MSG_NOSIGNAL turns a write to a client that has already hung up into an error return instead of
// a SIGPIPE that would end the test program.
inline void send_text(int fd, std::string_view text) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace lirn::testing
