/*
 * Frees a TCP port by killing the processes of one user that listen on it. A connect test comes
 * first; only when it succeeds are the kernel's socket tables under proc_root read for listeners,
 * each an inode and a uid. The inodes of the wanted user are then matched against the descriptor
 * links of the running processes, which gives the pids to kill. The parsing and lookup functions
 * keep no state and take text or a root folder, so they also work on a made-up proc tree.
 */
#include "api_process/port_listeners.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "api_process/constants.hpp"

namespace lirn::api_process {
namespace {

constexpr std::string_view kListenState = "0A";

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

// Takes the whole text or nothing: empty text, a leftover character or a value too large for T
// gives no number. from_chars skips no spaces, so " 12" and "12x" both fail, while "-5" parses
// when T is signed.
template <typename T>
std::optional<T> parse_number(std::string_view text, int base) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A file that cannot be opened reads as an empty string, which parse_listening_sockets turns into
// no sockets and process_gone into a process that has ended.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gone, or a zombie whose sockets the kernel has already closed.
bool process_gone(const std::filesystem::path& proc_root, pid_t pid) {
    const std::string stat = read_file(proc_root / std::to_string(pid) / "stat");
    if (stat.empty()) {
        return true;
    }
    // The command name stands in parentheses and may itself hold one, so the last ')' is sought:
    // in "42 (a) b) Z 1" the state is the Z two characters after it.
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() &&
           (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X');
}

}  // namespace

std::vector<ListeningSocket> parse_listening_sockets(std::string_view table, std::uint16_t port) {
    std::vector<ListeningSocket> sockets;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string_view::npos)
            end = table.size();
        const std::string_view line = table.substr(start, end - start);
        start = end + 1;
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        const auto fields = split_fields(line);
        // The inode is field 9, hence at least ten fields. The heading line has "st" in field 3
        // and drops out here too.
        if (fields.size() < 10 || fields[3] != kListenState) {
            continue;
        }
        const std::string_view local = fields[1];
        const std::size_t colon = local.rfind(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // The port is hexadecimal: "0100007F:223D" gives 0x223D, which is 8765.
        const auto local_port = parse_number<std::uint32_t>(local.substr(colon + 1), 16);
        const auto uid = parse_number<uid_t>(fields[7], 10);
        const auto inode = parse_number<std::uint64_t>(fields[9], 10);
        if (!local_port || *local_port != port || !uid || !inode || *inode == 0) {
            continue;
        }
        const ListeningSocket socket{*inode, *uid};
        if (std::find(sockets.begin(), sockets.end(), socket) == sockets.end()) {
            sockets.push_back(socket);
        }
    }
    return sockets;
}

std::optional<std::uint64_t> parse_socket_link(std::string_view target) {
    constexpr std::string_view prefix = "socket:[";
    if (!target.starts_with(prefix) || !target.ends_with("]")) {
        return std::nullopt;
    }
    // Of the 14 characters in "socket:[12345]" the 8 of the prefix and the closing bracket go,
    // leaving 5 digits; "socket:[]" leaves none and gives no inode.
    return parse_number<std::uint64_t>(
        target.substr(prefix.size(), target.size() - prefix.size() - 1), 10);
}

std::vector<pid_t> processes_holding(const std::filesystem::path& proc_root,
                                     const std::vector<std::uint64_t>& inodes) {
    std::vector<std::pair<std::size_t, pid_t>> found;  // (index of the inode, pid)
    if (inodes.empty()) {
        return {};
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(proc_root, ec)) {
        const auto pid = parse_number<pid_t>(entry.path().filename().string(), 10);
        // Names such as "net" are no numbers and are skipped. The sign test keeps out 0 and
        // negative ids, which kill() would take as process groups.
        if (!pid || *pid <= 0) {
            continue;
        }
        std::error_code fd_ec;
        std::optional<std::size_t> best;
        for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            const auto target = std::filesystem::read_symlink(fd.path(), link_ec);
            if (link_ec) {
                continue;
            }
            const auto inode = parse_socket_link(target.native());
            if (!inode) {
                continue;
            }
            const auto it = std::find(inodes.begin(), inodes.end(), *inode);
            if (it != inodes.end()) {
                const auto index = static_cast<std::size_t>(it - inodes.begin());
                // The lowest index wins, so a process holding several of the inodes is listed
                // once, at the place of the earliest.
                best = best ? std::min(*best, index) : index;
            }
        }
        if (best) {
            found.emplace_back(*best, *pid);
        }
    }
    // Pairs sort by inode index, then by pid: for inodes {50, 40}, pid 7 holding 40 and pid 9
    // holding 50 come out as 9, 7.
    std::stable_sort(found.begin(), found.end());
    std::vector<pid_t> pids;
    for (const auto& [index, pid] : found) {
        pids.push_back(pid);
    }
    return pids;
}

std::vector<ListeningSocket> port_listening_sockets(const std::filesystem::path& proc_root,
                                                    std::uint16_t port) {
    std::vector<ListeningSocket> sockets;
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        for (const auto& socket : parse_listening_sockets(read_file(proc_root / table), port)) {
            if (std::find(sockets.begin(), sockets.end(), socket) == sockets.end()) {
                sockets.push_back(socket);
            }
        }
    }
    return sockets;
}

std::vector<pid_t> port_listener_pids(const std::filesystem::path& proc_root, std::uint16_t port,
                                      uid_t owner) {
    std::vector<std::uint64_t> inodes;
    for (const auto& socket : port_listening_sockets(proc_root, port)) {
        if (socket.uid == owner) {
            inodes.push_back(socket.inode);
        }
    }
    return processes_holding(proc_root, inodes);
}

std::optional<uid_t> foreign_listener_owner(const std::filesystem::path& proc_root,
                                            std::uint16_t port, uid_t own_uid) {
    for (const auto& socket : port_listening_sockets(proc_root, port)) {
        if (socket.uid != own_uid) {
            return socket.uid;
        }
    }
    return std::nullopt;
}

void kill_port_listeners(const LogFn& log, const PortClearing& clearing) {
    if (!port_accepts_connection(clearing.target)) {
        return;
    }
    // A foreign listener only causes the warning; the run goes on, since this user may have
    // listeners on the same port as well.
    if (const auto foreign =
            foreign_listener_owner(clearing.proc_root, clearing.target.port, clearing.owner)) {
        log(LogLevel::Warn, kLogTarget,
            "Not killing the listener on port " + std::to_string(clearing.target.port) +
                ": it belongs to another user (uid " + std::to_string(*foreign) + ")");
    }
    for (const pid_t pid :
         port_listener_pids(clearing.proc_root, clearing.target.port, clearing.owner)) {
        log(LogLevel::Info, kLogTarget,
            "Killing process listening on port " + std::to_string(clearing.target.port) +
                " (pid=" + std::to_string(pid) + ")");
        // A process that has ended in the meantime or may not be signalled is passed over without
        // a wait.
        if (::kill(pid, SIGKILL) != 0) {
            continue;
        }
        // Like a forced taskkill, wait (bounded) until the process has ended.
        const auto deadline = std::chrono::steady_clock::now() + clearing.exit_wait;
        // kill() returns before the process has ended, so its state is polled. The limit is per
        // process: three that linger can take 3 seconds with the default exit_wait.
        while (!process_gone(clearing.proc_root, pid) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace lirn::api_process
