#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "api_process/log_fn.hpp"
#include "api_process/probe.hpp"

namespace lirn::api_process {

// Socket inodes of the TCP listeners on `port` in a /proc/net/tcp or /proc/net/tcp6 table, in the
// table's order. Any local address counts; lines that are not listeners are skipped.
std::vector<std::uint64_t> parse_listening_inodes(std::string_view table, std::uint16_t port);

// The inode of a descriptor link target "socket:[12345]".
std::optional<std::uint64_t> parse_socket_link(std::string_view target);

// Ids of the processes holding any of `inodes` open, found under `proc_root`/<pid>/fd, each once,
// in the order of `inodes`. Processes whose descriptors cannot be read are skipped.
std::vector<pid_t> processes_holding(const std::filesystem::path& proc_root,
                                     const std::vector<std::uint64_t>& inodes);

// Ids of the processes listening on `port`, from the tcp and tcp6 tables under `proc_root`.
std::vector<pid_t> port_listener_pids(const std::filesystem::path& proc_root, std::uint16_t port);

struct PortClearing {
    ProbeTarget target;
    std::filesystem::path proc_root = "/proc";
    // How long to wait for a killed process to be gone before the next one.
    std::chrono::milliseconds exit_wait{1000};
};

// Kills every process that listens on the port. Cheap when nothing answers on it: the 80 ms
// connect test fails and nothing else runs.
void kill_port_listeners(const LogFn& log, const PortClearing& clearing = {});

}  // namespace lirn::api_process
