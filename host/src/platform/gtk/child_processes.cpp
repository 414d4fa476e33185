// Child processes through posix_spawn, each watched through a pidfd by one reader thread that
// drains both output pipes and reaps the child.
#include "platform/child_processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/platform.hpp"

extern char** environ;

namespace plat::gtk {
namespace {

std::string errno_text(int error) {
    return std::strerror(error);
}

int pidfd_open(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfd_send_signal(int pidfd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd = std::exchange(o.fd, -1);
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// What the process object and the reader thread share; the pidfd lives as long as either does.
struct ChildState {
    pid_t pid = 0;
    Fd pidfd;
    Fd stdin_write;
};

class PosixChild final : public ChildProcess {
  public:
    explicit PosixChild(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
    int pid() const override { return state_->pid; }
    Status kill() override {
        if (pidfd_send_signal(state_->pidfd.fd, SIGKILL) != 0) {
            return std::unexpected(errno_text(errno));
        }
        return {};
    }

  private:
    std::shared_ptr<ChildState> state_;
};

// Drains the pipes until the child has ended, then reaps it and closes the event queue.
void watch_child(std::shared_ptr<ChildState> state, Fd out, Fd err,
                 std::shared_ptr<ChildEvents> events) {
    std::array<char, 8192> buffer{};
    const auto drain = [&](Fd& fd, ChildEvent::Kind kind) {
        for (;;) {
            const ssize_t n = ::read(fd.fd, buffer.data(), buffer.size());
            if (n > 0) {
                events->push(
                    {kind, std::string(buffer.data(), static_cast<std::size_t>(n)), {}, {}});
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n < 0)
                events->push({ChildEvent::Kind::error, errno_text(errno), {}, {}});
            fd.reset();  // end of stream or a read error
            return;
        }
    };
    bool exited = false;
    while (!exited) {
        std::array<pollfd, 3> fds{pollfd{out.fd, POLLIN, 0}, pollfd{err.fd, POLLIN, 0},
                                  pollfd{state->pidfd.fd, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            events->push({ChildEvent::Kind::error, errno_text(errno), {}, {}});
            break;
        }
        if (fds[0].revents != 0 && out.fd >= 0)
            drain(out, ChildEvent::Kind::stdout_data);
        if (fds[1].revents != 0 && err.fd >= 0)
            drain(err, ChildEvent::Kind::stderr_data);
        exited = fds[2].revents != 0;
    }
    // Whatever the child wrote before it ended; a descendant keeping the pipes open is not waited
    // for.
    if (out.fd >= 0)
        drain(out, ChildEvent::Kind::stdout_data);
    if (err.fd >= 0)
        drain(err, ChildEvent::Kind::stderr_data);
    siginfo_t info{};
    ChildEvent end{ChildEvent::Kind::terminated, {}, {}, {}};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(state->pidfd.fd), &info,
                 WEXITED) == 0) {
        if (info.si_code == CLD_EXITED) {
            end.code = info.si_status;
        } else {
            end.signal = info.si_status;
        }
    }
    events->push(std::move(end));
    events->close();
}

std::vector<std::string> child_environment(const ChildSpec& spec) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : spec.env) {
            replaced = replaced || key == name;
        }
        if (!replaced)
            env.emplace_back(entry);
    }
    for (const auto& [key, value] : spec.env)
        env.push_back(key + "=" + value);
    return env;
}

class ChildProcesses final : public plat::ChildProcesses {
  public:
    explicit ChildProcesses(Platform&) {}

    Result<SpawnedChild> spawn(const ChildSpec& spec) override {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return std::unexpected(errno_text(errno));
        Fd in_read(in[0]), in_write(in[1]);
        if (::pipe2(out, O_CLOEXEC) != 0)
            return std::unexpected(errno_text(errno));
        Fd out_read(out[0]), out_write(out[1]);
        if (::pipe2(err, O_CLOEXEC) != 0)
            return std::unexpected(errno_text(errno));
        Fd err_read(err[0]), err_write(err[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
        posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
        posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
        if (!spec.cwd.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
        }
        // The child starts with no blocked signals and default dispositions, whatever threads of
        // this process have set up.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> argv_text{spec.program.string()};
        argv_text.insert(argv_text.end(), spec.args.begin(), spec.args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = child_environment(spec);
        std::vector<char*> envp;
        for (auto& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        const int rc =
            ::posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            return std::unexpected(errno_text(rc));
        }
        auto state = std::make_shared<ChildState>();
        state->pid = pid;
        state->pidfd = Fd(pidfd_open(pid));
        if (state->pidfd.fd < 0) {
            const int error = errno;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return std::unexpected(errno_text(error));
        }
        state->stdin_write = std::move(in_write);
        for (int fd : {out_read.fd, err_read.fd}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        auto events = std::make_shared<ChildEvents>();
        std::thread(watch_child, state, std::move(out_read), std::move(err_read), events).detach();
        return SpawnedChild{std::make_shared<PosixChild>(state), events};
    }

    Result<std::filesystem::path> current_executable() const override {
        std::error_code ec;
        auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return std::unexpected(ec.message());
        return path;
    }
};

}  // namespace

std::unique_ptr<plat::ChildProcesses> make_child_processes(Platform& platform) {
    return std::make_unique<ChildProcesses>(platform);
}

}  // namespace plat::gtk
