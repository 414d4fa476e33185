// Child processes, each started and then watched through a pidfd by one thread of its own that
// drains both output pipes and reaps the child. The child is killed when that thread ends, which
// is only after the child has ended or when this whole process goes: a companion never outlives
// a crashed host.
#include "platform/child_processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>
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

// What the child needs after fork, prepared before it: only async-signal-safe calls follow.
struct ExecPlan {
    std::vector<std::string> argv_text;
    std::vector<std::string> env_text;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string program;
    std::string cwd;
};

// Puts `fd` at `target` for the child, without the close-on-exec flag.
bool place(int fd, int target) {
    if (fd == target) {
        return ::fcntl(fd, F_SETFD, 0) == 0;
    }
    return ::dup2(fd, target) == target;
}

// In the forked child: dies with the thread that forked it, takes the pipes as its standard
// streams and becomes the program. Reports a failure's errno through `report`.
[[noreturn]] void become_child(const ExecPlan& plan, pid_t parent, int in, int out, int err,
                               int report) {
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        error = errno;
    } else if (::getppid() != parent) {
        // The parent was already gone before the death signal was armed.
        ::_exit(127);
    }
    if (error == 0) {
        // No blocked signals and default dispositions, whatever this process had set up.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            ::sigaction(sig, &fallback, nullptr);
        }
        if (!place(in, 0) || !place(out, 1) || !place(err, 2)) {
            error = errno;
        } else if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) {
            error = errno;
        } else {
            ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
            error = errno;
        }
    }
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Forks and execs on the calling thread; the child's pidfd, or why it did not start.
Result<std::shared_ptr<ChildState>> fork_child(const ExecPlan& plan, int in, int out, int err) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::unexpected(errno_text(errno));
    Fd report_read(report[0]), report_write(report[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::unexpected(errno_text(errno));
    if (pid == 0)
        become_child(plan, parent, in, out, err, report_write.fd);
    report_write.reset();
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report_read.fd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof error)) {
        // The exec failed: the child has already exited.
        ::waitpid(pid, nullptr, 0);
        return std::unexpected(errno_text(error));
    }
    auto state = std::make_shared<ChildState>();
    state->pid = pid;
    state->pidfd = Fd(pidfd_open(pid));
    if (state->pidfd.fd < 0) {
        const int failure = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::unexpected(errno_text(failure));
    }
    return state;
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

        auto plan = std::make_shared<ExecPlan>();
        plan->program = spec.program.string();
        plan->cwd = spec.cwd.string();
        plan->argv_text.push_back(plan->program);
        plan->argv_text.insert(plan->argv_text.end(), spec.args.begin(), spec.args.end());
        for (auto& a : plan->argv_text)
            plan->argv.push_back(a.data());
        plan->argv.push_back(nullptr);
        plan->env_text = child_environment(spec);
        for (auto& e : plan->env_text)
            plan->envp.push_back(e.data());
        plan->envp.push_back(nullptr);

        // The child's death signal follows the thread that forks it, not the process: the thread
        // that watches the child forks it, and lives exactly as long as the child.
        auto started = std::make_shared<std::promise<Result<std::shared_ptr<ChildState>>>>();
        auto result = started->get_future();
        auto events = std::make_shared<ChildEvents>();
        auto pipes = std::make_shared<std::array<Fd, 6>>();
        (*pipes)[0] = std::move(in_read);
        (*pipes)[1] = std::move(in_write);
        (*pipes)[2] = std::move(out_read);
        (*pipes)[3] = std::move(out_write);
        (*pipes)[4] = std::move(err_read);
        (*pipes)[5] = std::move(err_write);
        try {
            std::thread([plan, started, events, pipes] {
                auto& p = *pipes;
                auto state = fork_child(*plan, p[0].fd, p[3].fd, p[5].fd);
                if (!state) {
                    started->set_value(std::unexpected(state.error()));
                    return;
                }
                (*state)->stdin_write = std::move(p[1]);
                p[0].reset();
                p[3].reset();
                p[5].reset();
                for (int fd : {p[2].fd, p[4].fd}) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                }
                started->set_value(*state);
                watch_child(*state, std::move(p[2]), std::move(p[4]), events);
            }).detach();
        } catch (const std::system_error& e) {
            return std::unexpected(std::string(e.what()));
        }
        auto state = result.get();
        if (!state)
            return std::unexpected(state.error());
        return SpawnedChild{std::make_shared<PosixChild>(*state), events};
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
