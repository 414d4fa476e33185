// Single instance through a lock file and a Unix socket in the user's private runtime folder: the
// process that holds the lock is primary and listens; a later start connects, sends its folder and
// arguments and waits for the acknowledgement.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/platform.hpp"
#include "platform/private_folder.hpp"

namespace plat::gtk {
namespace {

// Whichever start wins a non-blocking file lock in claim becomes primary and gets true; the loser
// passes its start on through hand_over and gets false. The primary's listener thread runs serve,
// which polls the listening socket and its clients together and lets read_some collect each
// message. A message ends when the sender closes its writing half; it is then split at its NUL
// bytes, posted to the platform's loop and answered with two bytes. The destructor stops the
// thread before it gives up the socket and then the lock.
constexpr std::size_t kMaxMessageBytes = 64 * 1024;
constexpr std::chrono::milliseconds kConnectPatience{3000};
// Bounds the wait for the reply in hand_over, once the connection has been made.
constexpr std::chrono::seconds kAckTimeout{5};
// A second start sends a few hundred bytes at once; anything slower is not one.
constexpr std::chrono::milliseconds kClientTimeLimit{1000};
constexpr std::size_t kMaxClients = 16;

std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A folder only this user can enter: $XDG_RUNTIME_DIR, else /tmp/lirn-<uid> made private.
Result<std::filesystem::path> private_folder() {
    // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test. No
    // permission bit for group or others may be set: 0700 & 077 is 0 and passes, 0750 & 077 is 050
    // and fails.
    const auto is_private = [](const std::filesystem::path& dir) {
        struct stat st {};
        return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
               (st.st_mode & 077) == 0;
    };
    // An unset, empty or non-private folder falls through to the one under /tmp. Two starts that
    // end up with different folders lock different files, and then both become primary.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (is_private(runtime))
            return std::filesystem::path(runtime);
    }
    std::filesystem::path dir = "/tmp/lirn-" + std::to_string(::getuid());
    if (auto prepared = prepare_private_folder(dir, ::getuid()); !prepared) {
        return std::unexpected(prepared.error());
    }
    return dir;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the terminating NUL must fit too: with Linux's 108-byte
    // sun_path the longest path accepted is 107 bytes. The copy below takes size + 1 bytes for the
    // same reason.
    if (path.native().size() >= sizeof address.sun_path) {
        return std::unexpected("socket path too long: " + path.string());
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an EPIPE error; without it SIGPIPE
        // would by default end the process. send may take only part of the data, so the loop goes
        // on with the rest.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class SingleInstance final : public plat::SingleInstance {
  public:
    explicit SingleInstance(Platform& platform) : platform_(platform) {}

    // Order matters here. shutdown wakes the listener's poll, which otherwise may wait without
    // limit, and join must come before close so that the thread never polls a descriptor number
    // that has been reused. The socket file is removed while the lock is still held, so it cannot
    // be the one a new primary has just bound.
    ~SingleInstance() override {
        if (listen_fd_ >= 0) {
            ::shutdown(listen_fd_, SHUT_RDWR);
        }
        if (listener_.joinable())
            listener_.join();
        if (listen_fd_ >= 0) {
            ::close(listen_fd_);
            ::unlink(socket_path_.c_str());
        }
        if (lock_fd_ >= 0)
            ::close(lock_fd_);
    }

    // Returns true when this process is now primary, false when the running one has accepted the
    // start, and an error when neither could be settled.
    Result<bool> claim(const std::string& app_id, const std::vector<std::string>& args,
                       const std::string& cwd, SecondStart on_second_start) override {
        auto folder = private_folder();
        if (!folder)
            return std::unexpected(folder.error());
        const auto lock_path = *folder / (app_id + ".lock");
        socket_path_ = *folder / (app_id + ".sock");
        auto address = socket_address(socket_path_);
        if (!address)
            return std::unexpected(address.error());

        // The lock belongs to the open descriptor, not to the file's existence: the kernel drops
        // it when the process dies, so a lock file left on disk does no harm. O_CLOEXEC keeps
        // programs started from here from inheriting the descriptor and holding the lock on.
        const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_fd < 0)
            return std::unexpected(errno_text("open " + lock_path.string()));
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            lock_fd_ = lock_fd;  // held for the life of the process
            return become_primary(*address, std::move(on_second_start));
        }
        // Saved first because close may overwrite errno. EWOULDBLOCK alone means that another
        // holder exists; other failures are reported as errors.
        const int error = errno;
        ::close(lock_fd);
        if (error != EWOULDBLOCK)
            return std::unexpected("flock: " + std::string(std::strerror(error)));
        return hand_over(*address, args, cwd);
    }

  private:
    // Must run with the lock held: only then is it certain that no other primary is using the
    // socket path being freed.
    Result<bool> become_primary(const sockaddr_un& address, SecondStart on_second_start) {
        // Left behind by an instance that ended abruptly, or something else in the way.
        if (auto freed = free_socket_path(socket_path_, ::getuid()); !freed)
            return std::unexpected(freed.error());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::unexpected(errno_text("socket"));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0) {
            const auto error = errno_text("listen " + socket_path_.string());
            ::close(fd);
            return std::unexpected(error);
        }
        ::chmod(socket_path_.c_str(), 0600);
        // Set before the thread starts, since serve reads it without a lock. It also tells the
        // destructor that there is a socket file to remove.
        listen_fd_ = fd;
        listener_ = std::thread([this, handler = std::move(on_second_start)] { serve(handler); });
        return true;
    }

    // One hand-over connection being read.
    struct Client {
        int fd = -1;
        std::string message;
        std::chrono::steady_clock::time_point deadline;
    };

    // Serves every hand-over at once, each within its own time limit: a client that connects and
    // then says nothing (or trickles) is dropped at its deadline and never holds up the others.
    void serve(const SecondStart& handler) {
        std::vector<Client> clients;
        // Erasing moves the later clients down by one, so loops that may call this run from the
        // last index to the first.
        const auto drop = [&](std::size_t i) {
            ::close(clients[i].fd);
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        };
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = clients.size(); i-- > 0;) {
                if (clients[i].deadline <= now)
                    drop(i);
            }
            // Slot 0 is the listening socket, so client i sits in slot i + 1. The list is rebuilt
            // each round because clients come and go.
            std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}};
            // -1 lets poll wait without limit while there are no clients; otherwise the nearest
            // deadline wins. Rounding up matters: 0.4 ms left becomes 1 ms, where rounding down
            // would give 0 and spin until the deadline passed.
            auto wait = std::chrono::milliseconds(-1);
            for (const auto& c : clients) {
                fds.push_back({c.fd, POLLIN, 0});
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now);
                wait = wait.count() < 0 ? left : std::min(wait, left);
            }
            if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Clients first (their indices match `fds` until one is dropped).
            for (std::size_t i = clients.size(); i-- > 0;) {
                // Any event counts, hang-ups and errors included, so that recv gets to see the end
                // or the failure. Clients accepted further down have no slot yet and are first
                // polled in the next round.
                if (fds[i + 1].revents != 0 && !read_some(clients[i], handler))
                    drop(i);
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                break;  // shut down
            if (fds[0].revents & POLLIN) {
                // SOCK_NONBLOCK applies to the accepted connection: read_some reads until nothing
                // is left, and on a blocking socket one silent client would stall the whole loop.
                const int client =
                    ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0) {
                    if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                        continue;
                    break;  // shut down
                }
                // With 16 clients open, a seventeenth is closed at once, and its sender sees the
                // missing reply as a failed hand-over.
                if (!from_this_user(client) || clients.size() >= kMaxClients) {
                    ::close(client);
                    continue;
                }
                clients.push_back(
                    {client, {}, std::chrono::steady_clock::now() + kClientTimeLimit});
            }
        }
        for (auto& c : clients)
            ::close(c.fd);
    }

    static bool from_this_user(int client) {
        // The kernel recorded these credentials when the peer connected; they are not something
        // the peer sends.
        ucred peer{};
        socklen_t length = sizeof peer;
        return ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
               peer.uid == ::getuid();
    }

    // Reads what has arrived; false when the client is done with (answered, or refused).
    bool read_some(Client& client, const SecondStart& handler) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // An empty socket means that more may come, so the client is kept; any other error
            // drops it.
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            // End of stream marks the message as complete; hand_over causes it with SHUT_WR.
            if (n == 0)
                break;
            client.message.append(buffer, static_cast<std::size_t>(n));
            if (client.message.size() > kMaxMessageBytes)
                return false;
        }
        // "<cwd>\0<arg>\0<arg>\0…"
        std::vector<std::string> fields;
        std::size_t start = 0;
        // "/tmp\0-x\0" is 8 bytes: the first NUL at 4 yields "/tmp", the next at 7 yields "-x",
        // and start reaches 8. Empty arguments survive as empty fields, while bytes after the last
        // NUL are ignored.
        while (start < client.message.size()) {
            const std::size_t end = client.message.find('\0', start);
            if (end == std::string::npos)
                break;
            fields.push_back(client.message.substr(start, end - start));
            start = end + 1;
        }
        if (fields.empty())
            return false;
        std::string cwd = std::move(fields.front());
        fields.erase(fields.begin());
        // Posted because this runs on the listener thread. The reply below therefore says that the
        // start was queued, not that the handler has finished.
        platform_.loop().post([handler, args = std::move(fields), cwd = std::move(cwd)]() mutable {
            handler(std::move(args), std::move(cwd));
        });
        // Two bytes into an empty socket buffer: never blocks.
        send_all(client.fd, "ok");
        return false;
    }

    Result<bool> hand_over(const sockaddr_un& address, const std::vector<std::string>& args,
                           const std::string& cwd) {
        // The primary may hold the lock but not listen yet: retry the connection for a while.
        const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
        int fd = -1;
        for (;;) {
            // Each attempt takes a fresh socket. With 20 ms between attempts, the 3000 ms of
            // patience allow about 150 of them, and at least one is always made.
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return std::unexpected(errno_text("socket"));
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                break;
            }
            const auto error = errno_text("connect " + socket_path_.string());
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::unexpected("the running instance does not answer (" + error + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string message = cwd;
        message.push_back('\0');
        for (const auto& arg : args) {
            message.append(arg);
            message.push_back('\0');
        }
        timeval timeout{static_cast<time_t>(kAckTimeout.count()), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char ack[2] = {};
        // Closing only the writing half tells the primary that the message is complete and leaves
        // the reading half open for its reply.
        const bool sent = send_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
        const bool acknowledged = sent && ::recv(fd, ack, sizeof ack, MSG_WAITALL) == 2;
        ::close(fd);
        if (!acknowledged) {
            return std::unexpected("the running instance did not take the start over");
        }
        return false;
    }

    Platform& platform_;
    std::filesystem::path socket_path_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::thread listener_;
};

}  // namespace

std::unique_ptr<plat::SingleInstance> make_single_instance(Platform& platform) {
    return std::make_unique<SingleInstance>(platform);
}

}  // namespace plat::gtk
