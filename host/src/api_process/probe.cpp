/*
 * Asks an HTTP server short questions over raw sockets and judges from the answers whether it is a
 * back end this host can use. probe_http runs one exchange in order: connect, switch the socket to
 * blocking, send the request, read until the peer closes, parse. A failure at any step ends in an
 * empty optional, which the checks built on it read as a no. Each probe opens its own connection,
 * and no state is kept between calls.
 */
#include "api_process/probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "api_process/utf8_lossy.hpp"

namespace lirn::api_process {
namespace {

// A fixed ASCII set: independent of the locale, and defined for negative char values, which
// std::isspace is not.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A socket that closes itself on every path.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket& operator=(Socket&&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Connects with a bounded wait and leaves the socket blocking.
bool connect_with_timeout(int fd, const ProbeTarget& target) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(target.port);
    if (::inet_pton(AF_INET, target.host.c_str(), &address.sin_addr) != 1) {
        return false;
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0) {
        if (errno != EINPROGRESS) {
            return false;
        }
        pollfd pfd{fd, POLLOUT, 0};
        do {
            rc = ::poll(&pfd, 1, static_cast<int>(target.connect_timeout.count()));
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) {
            return false;
        }
        // poll reports a refused connection as ready too; SO_ERROR tells it from an established
        // one.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return false;
        }
    }
    return true;
}

std::optional<Socket> open_connection(const ProbeTarget& target) {
    // Non-blocking from the start, so connect returns at once and poll can limit the wait. The
    // socket is still non-blocking when it is handed back.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<Socket> socket(std::in_place, fd);
    if (!connect_with_timeout(fd, target)) {
        return std::nullopt;
    }
    return socket;
}

bool set_blocking_with_receive_timeout(int fd, std::chrono::milliseconds timeout) {
    const int flags = ::fcntl(fd, F_GETFL);
    // write_all takes EAGAIN from a full send buffer as a failure, so the socket must be blocking
    // before the request is sent.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return false;
    }
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // The remainder goes over as microseconds: 2500 ms becomes 2 s and 500000 us.
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which ends the process
        // by default; here it is a plain failure.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads to the end of the stream; a silence longer than `receive_timeout`, the end of `deadline`,
// an error or an oversized answer is a failure.
std::optional<std::string> read_to_end(int fd, std::size_t max_bytes,
                                       std::chrono::milliseconds receive_timeout,
                                       std::chrono::steady_clock::time_point deadline) {
    std::string buffer;
    buffer.reserve(2048);
    char chunk[4096];
    for (;;) {
        // Rounds up, so that 0.4 ms left is still a 1 ms wait and not already the end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            return std::nullopt;
        }
        pollfd pfd{fd, POLLIN, 0};
        // The shorter limit rules. With 3 s in all and 2 s of silence allowed, bytes at 1.8 s
        // leave 1.2 s for the next wait.
        const int ready =
            ::poll(&pfd, 1, static_cast<int>(std::min(left, receive_timeout).count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        // Readiness can prove false; MSG_DONTWAIT then returns EAGAIN and the loop checks the
        // deadline again, where a blocking read could overrun it.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        // The peer's close is the one good end, which the request's "Connection: close" asks for.
        if (n == 0) {
            return buffer;
        }
        // Tested before the append, so the buffer stays within max_bytes; an answer of just that
        // size passes.
        if (buffer.size() + static_cast<std::size_t>(n) > max_bytes) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string probe_request(std::string_view path, std::string_view host, std::uint16_t port) {
    std::string request;
    request.append("GET ").append(path).append(" HTTP/1.1\r\nHost: ");
    request.append(host).append(":").append(std::to_string(port));
    request.append("\r\nConnection: close\r\n\r\n");
    return request;
}

std::optional<ProbeAnswer> parse_probe_response(std::string_view raw) {
    const std::string text = utf8_lossy(raw);
    const std::size_t head_end = text.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        return std::nullopt;
    }
    std::string_view head(text.data(), head_end);
    std::string_view line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Second white-space separated field of the status line.
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < line.size() && is_space(line[i]))
            ++i;
    };
    const auto take_field = [&] {
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i]))
            ++i;
        return line.substr(start, i - start);
    };
    skip_space();
    // "HTTP/1.1 200 OK" gives "HTTP/1.1" here, which need only be present, and "200" as the next
    // field.
    if (take_field().empty()) {
        return std::nullopt;
    }
    skip_space();
    std::string_view code = take_field();
    if (code.empty()) {
        return std::nullopt;
    }
    // from_chars takes no plus sign, so "+200" is read as 200; a lone "+" is caught by the empty
    // test below.
    if (code.front() == '+') {
        code.remove_prefix(1);
    }
    std::uint16_t status = 0;
    // The number must use up the field and fit 16 bits: "20x" and "70000" are no status.
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    if (code.empty() || error != std::errc{} || end != code.data() + code.size()) {
        return std::nullopt;
    }
    return ProbeAnswer{status, text.substr(head_end + 4)};
}

std::optional<std::string> parse_api_version(std::string_view body) {
    const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto it = json.find("version");
    if (it == json.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool reuse_switch_on(const char* value) {
    if (value == nullptr) {
        return false;
    }
    const std::string_view v(value);
    return v == "1" || v == "true" || v == "TRUE" || v == "yes" || v == "YES";
}

std::optional<ProbeAnswer> probe_http(std::string_view path, const ProbeTarget& target) {
    // Set before connecting, so the time spent on connecting and sending is taken from the
    // reading: 80 ms gone leaves 2.92 s of the default 3.
    const auto deadline = std::chrono::steady_clock::now() + target.deadline;
    auto socket = open_connection(target);
    if (!socket || !set_blocking_with_receive_timeout(socket->fd(), target.receive_timeout)) {
        return std::nullopt;
    }
    if (!write_all(socket->fd(), probe_request(path, target.host, target.port))) {
        return std::nullopt;
    }
    const auto raw =
        read_to_end(socket->fd(), target.max_response_bytes, target.receive_timeout, deadline);
    if (!raw) {
        return std::nullopt;
    }
    return parse_probe_response(*raw);
}

bool port_accepts_connection(const ProbeTarget& target) {
    return open_connection(target).has_value();
}

bool api_reuse_enabled() {
    return reuse_switch_on(std::getenv("LIRN_API_REUSE"));
}

// Both routes must answer 200; the second is asked only after the first has, and each probe has a
// deadline of its own. The bodies are ignored.
bool check_library_routes(const ProbeTarget& target) {
    const auto settings = probe_http(kLibrarySettingsPath, target);
    if (!settings || settings->status != 200) {
        return false;
    }
    const auto blacklists = probe_http(kScanBlacklistsPath, target);
    return blacklists && blacklists->status == 200;
}

std::optional<std::string> fetch_api_version(const ProbeTarget& target) {
    const auto answer = probe_http(kVersionPath, target);
    if (!answer) {
        return std::nullopt;
    }
    return parse_api_version(answer->body);
}

bool api_version_matches(const ProbeTarget& target) {
    const auto version = fetch_api_version(target);
    return version && *version == kBuiltinApiVersion;
}

}  // namespace lirn::api_process
