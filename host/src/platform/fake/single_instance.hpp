// Fake single instance: tests decide whether this start is primary and play later starts.
#pragma once

#include <mutex>
#include <optional>

#include "platform/platform.hpp"
#include "platform/single_instance.hpp"

namespace plat::fake {

class SingleInstance final : public plat::SingleInstance {
  public:
    explicit SingleInstance(Platform& platform) : platform_(platform) {}

    Result<bool> claim(const std::string& app_id, const std::vector<std::string>& args,
                       const std::string& cwd, SecondStart on_second_start) override;

    // Test controls.
    // The next claim finds another instance running (and hands over to it).
    void set_other_instance_running(bool running) { other_running_ = running; }
    // A later start of the program: queued to the loop like the real hand-over.
    void second_start(std::vector<std::string> args, std::string cwd);
    struct HandOver {
        std::vector<std::string> args;
        std::string cwd;
    };
    std::optional<HandOver> handed_over() const;
    std::optional<std::string> claimed_id() const;

  private:
    Platform& platform_;
    mutable std::mutex mutex_;
    bool other_running_ = false;
    SecondStart handler_;
    std::optional<HandOver> handed_over_;
    std::optional<std::string> claimed_id_;
};

}  // namespace plat::fake
