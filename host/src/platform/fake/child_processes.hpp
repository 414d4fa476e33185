// Fake child processes: spawns are recorded; tests decide the outcome and drive the events.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/child_processes.hpp"
#include "platform/platform.hpp"

namespace plat::fake {

// A child that exists only as a number and a flag. A successful kill sets the flag and produces no
// terminated event, so a test that needs one must push it.
class FakeChild final : public ChildProcess {
  public:
    explicit FakeChild(int pid) : pid_(pid) {}
    int pid() const override { return pid_; }
    Status kill() override;

    bool killed() const;
    void fail_kill(std::string error);

  private:
    int pid_;
    mutable std::mutex mutex_;
    bool killed_ = false;
    std::optional<std::string> kill_error_;
};

// Hands out FakeChild objects and keeps a shared reference to each, so they outlive the caller's
// own handles.
class ChildProcesses final : public plat::ChildProcesses {
  public:
    explicit ChildProcesses(Platform& platform) : platform_(platform) {}

    Result<SpawnedChild> spawn(const ChildSpec& spec) override;
    Result<std::filesystem::path> current_executable() const override;

    // Test controls.
    void fail_next_spawn(std::string error);
    void set_current_executable(std::filesystem::path path);
    std::vector<ChildSpec> spawned_specs() const;
    std::vector<SpawnedChild> spawned() const;

  private:
    // Held by reference for the call log, so the platform must outlive this object.
    Platform& platform_;
    // Guards the fields below, since spawn may be called from any thread.
    mutable std::mutex mutex_;
    std::optional<std::string> next_error_;
    std::filesystem::path executable_ = "/opt/lirn/lirn";
    std::vector<ChildSpec> specs_;
    std::vector<SpawnedChild> children_;
    // Advances on successful spawns only: the first child gets 4000, the next 4001, with no gap
    // for a failure.
    int next_pid_ = 4000;
};

}  // namespace plat::fake
