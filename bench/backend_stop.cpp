// The stop at exit: killing the held companion and clearing its port (the connect test, the
// /proc scan for the listener, the forced kill and the wait for its end). Each iteration starts a
// fresh listening child first, outside the timing.
// bench-deps: lirn_api_process
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "api_process/port_listeners.hpp"
#include "api_process/record.hpp"
#include "api_process/stop.hpp"

namespace {

struct Listener {
    pid_t pid = -1;
    std::uint16_t port = 0;
};

Listener start_listener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            ::pause();
    }
    ::close(fd);
    return {pid, ntohs(address.sin_port)};
}

struct ForkedChild final : lirn::api_process::CompanionChild {
    explicit ForkedChild(pid_t child) : pid(child) {}
    std::expected<void, std::string> kill() override {
        ::kill(pid, SIGKILL);
        return {};
    }
    pid_t pid;
};

void BM_StopAtExit(benchmark::State& state) {
    const lirn::api_process::LogFn quiet = [](auto, auto, const std::string&) {};
    for (auto _ : state) {
        state.PauseTiming();
        const Listener listener = start_listener();
        lirn::api_process::ApiRecord record;
        record.child = std::make_unique<ForkedChild>(listener.pid);
        record.holds_child = true;
        lirn::api_process::PortClearing clearing;
        clearing.target.port = listener.port;
        state.ResumeTiming();

        lirn::api_process::stop_api_child(
            record, [&] { lirn::api_process::kill_port_listeners(quiet, clearing); }, quiet);

        state.PauseTiming();
        ::waitpid(listener.pid, nullptr, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StopAtExit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The usual case at exit after the companion is gone: nothing answers, no scan runs.
void BM_StopWithNothingListening(benchmark::State& state) {
    const lirn::api_process::LogFn quiet = [](auto, auto, const std::string&) {};
    lirn::api_process::PortClearing clearing;
    clearing.target.port = 1;  // nothing listens on port 1 of the loopback
    for (auto _ : state) {
        lirn::api_process::ApiRecord record;
        lirn::api_process::stop_api_child(
            record, [&] { lirn::api_process::kill_port_listeners(quiet, clearing); }, quiet);
    }
}
BENCHMARK(BM_StopWithNothingListening)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
