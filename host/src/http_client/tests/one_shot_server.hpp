#pragma once
// For tests: a loopback listener on an ephemeral port that serves one connection with a scripted
// reply. The behaviour gets the connection and the request head once it has arrived.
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

class OneShotServer {
  public:
    using Behaviour = std::function<void(int fd, const std::string& request)>;

    explicit OneShotServer(Behaviour behaviour) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listen_fd_, 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, behaviour] {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string request;
            char buffer[1024];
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

inline void send_text(int fd, std::string_view text) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace lirn::testing
