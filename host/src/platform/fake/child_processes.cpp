/*
 * Stands in for process spawning without starting anything. A spawn logs the call, keeps the spec,
 * then either fails with the armed error or returns a new child with an empty event queue. Nothing
 * here pushes events or closes that queue; the test does so through the shared pointers.
 */
#include "platform/fake/child_processes.hpp"

#include <utility>

#include "platform/fake/fake_platform.hpp"

namespace plat::fake {

Status FakeChild::kill() {
    std::lock_guard lock(mutex_);
    // The error stays armed, so each later kill fails too and leaves killed_ unchanged.
    if (kill_error_)
        return std::unexpected(*kill_error_);
    killed_ = true;
    return {};
}

bool FakeChild::killed() const {
    std::lock_guard lock(mutex_);
    return killed_;
}

void FakeChild::fail_kill(std::string error) {
    std::lock_guard lock(mutex_);
    kill_error_ = std::move(error);
}

Result<SpawnedChild> ChildProcesses::spawn(const ChildSpec& spec) {
    calls_of(platform_).record("child_processes.spawn " + spec.program.string());
    std::lock_guard lock(mutex_);
    // Stored before the failure check, so specs_ also holds spawns that failed and can be longer
    // than children_.
    specs_.push_back(spec);
    if (next_error_) {
        // The exchange disarms the error, so just one spawn fails.
        return std::unexpected(*std::exchange(next_error_, std::nullopt));
    }
    SpawnedChild child{std::make_shared<FakeChild>(next_pid_++), std::make_shared<ChildEvents>()};
    // The copy shares both pointers with the caller's, so events pushed through spawned() reach
    // the code under test.
    children_.push_back(child);
    return child;
}

Result<std::filesystem::path> ChildProcesses::current_executable() const {
    std::lock_guard lock(mutex_);
    return executable_;
}

void ChildProcesses::fail_next_spawn(std::string error) {
    std::lock_guard lock(mutex_);
    next_error_ = std::move(error);
}

void ChildProcesses::set_current_executable(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    executable_ = std::move(path);
}

std::vector<ChildSpec> ChildProcesses::spawned_specs() const {
    std::lock_guard lock(mutex_);
    return specs_;
}

std::vector<SpawnedChild> ChildProcesses::spawned() const {
    std::lock_guard lock(mutex_);
    return children_;
}

}  // namespace plat::fake
