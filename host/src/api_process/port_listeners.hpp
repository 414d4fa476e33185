#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "api_process/log_fn.hpp"
#include "api_process/probe.hpp"

namespace lirn::api_process {

// A TCP listener as the kernel's socket table lists it: its inode and the user that owns it.
struct ListeningSocket {
    std::uint64_t inode = 0;
    uid_t uid = 0;

    bool operator==(const ListeningSocket&) const = default;
};

// The TCP listeners on `port` in a /proc/net/tcp or /proc/net/tcp6 table, in the table's order.
// Any local address counts; lines that are not listeners are skipped.
std::vector<ListeningSocket> parse_listening_sockets(std::string_view table, std::uint16_t port);

// The inode of a descriptor link target "socket:[12345]".
std::optional<std::uint64_t> parse_socket_link(std::string_view target);

// Ids of the processes holding any of `inodes` open, found under `proc_root`/<pid>/fd, each once,
// in the order of `inodes`. Processes whose descriptors cannot be read are skipped.
std::vector<pid_t> processes_holding(const std::filesystem::path& proc_root,
                                     const std::vector<std::uint64_t>& inodes);

// The listeners on `port` from the tcp and tcp6 tables under `proc_root`, each once.
std::vector<ListeningSocket> port_listening_sockets(const std::filesystem::path& proc_root,
                                                    std::uint16_t port);

// Ids of the processes of user `owner` listening on `port`, from the tcp and tcp6 tables under
// `proc_root`. Another user's listeners are never among them.
std::vector<pid_t> port_listener_pids(const std::filesystem::path& proc_root, std::uint16_t port,
                                      uid_t owner);

// The owner of a listener on `port` that belongs to a user other than `own_uid`, if there is one.
std::optional<uid_t> foreign_listener_owner(const std::filesystem::path& proc_root,
                                            std::uint16_t port, uid_t own_uid);

struct PortClearing {
    ProbeTarget target;
    std::filesystem::path proc_root = "/proc";
    // Only this user's listeners are killed.
    uid_t owner = ::getuid();
    // How long to wait for a killed process to be gone before the next one.
    std::chrono::milliseconds exit_wait{1000};
};

// Kills every process of this user that listens on the port; another user's listener is left
// alone (and logged). Cheap when nothing answers on it: the 80 ms connect test fails and nothing
// else runs.
void kill_port_listeners(const LogFn& log, const PortClearing& clearing = {});

}  // namespace lirn::api_process
