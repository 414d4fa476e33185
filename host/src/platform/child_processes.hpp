// Child processes with piped standard streams: start one, read what it writes, kill it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.hpp"

namespace plat {

struct ChildSpec {
    std::filesystem::path program;
    std::vector<std::string> args;
    // Set or replaced on top of this process's own environment.
    std::vector<std::pair<std::string, std::string>> env;
    // The child's working folder; this process's own when empty.
    std::filesystem::path cwd;
};

// One thing a child did: a chunk of its standard output or error, a failure to read it, or its
// end (with the exit code, or the signal that ended it).
struct ChildEvent {
    enum class Kind { stdout_data, stderr_data, error, terminated };
    Kind kind = Kind::stdout_data;
    std::string data;
    std::optional<int> code;
    std::optional<int> signal;
};

// The events of one child, in order. The queue closes after the terminated event.
class ChildEvents {
  public:
    // Blocks until the next event; none once the queue is closed and empty.
    std::optional<ChildEvent> next();
    std::optional<ChildEvent> next_for(std::chrono::milliseconds timeout);

    void push(ChildEvent event);
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<ChildEvent> queue_;
    bool closed_ = false;
};

class ChildProcess {
  public:
    virtual ~ChildProcess() = default;  // never kills
    virtual int pid() const = 0;
    // A forced termination; does not wait for the end. Killing a child that has already ended
    // answers an error.
    virtual Status kill() = 0;
};

struct SpawnedChild {
    std::shared_ptr<ChildProcess> process;
    std::shared_ptr<ChildEvents> events;
};

class ChildProcesses {
  public:
    virtual ~ChildProcesses() = default;
    // Starts `spec.program` with pipes for all three standard streams. Callable from any thread.
    // The error of a program that cannot be started is the system's text ("No such file or
    // directory").
    virtual Result<SpawnedChild> spawn(const ChildSpec& spec) = 0;
    // The running executable's path as the system reports it.
    virtual Result<std::filesystem::path> current_executable() const = 0;
};

}  // namespace plat
