#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lirn::api_process {

enum class ApiPhase : std::uint8_t { Starting = 0, Ready = 1, Error = 2 };

std::string_view phase_text(ApiPhase phase);

// How a started companion ended, filled in by whoever watches its end ("exit code 3",
// "signal 9"); shared, so that the supervisor can watch it after the record took the child.
class CompanionExit {
  public:
    void set(std::string status) {
        std::lock_guard lock(mutex_);
        status_ = std::move(status);
    }
    std::optional<std::string> status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> status_;
};

// A companion process that this host started; killing it is a forced termination.
class CompanionChild {
  public:
    virtual ~CompanionChild() = default;
    virtual std::expected<void, std::string> kill() = 0;

    const std::shared_ptr<CompanionExit> exit = std::make_shared<CompanionExit>();
};

// The fields of the back-end record; only ever touched with `ApiProcessGuard::mutex` held.
struct ApiRecord {
    std::unique_ptr<CompanionChild> child;
    std::optional<std::string> error_text;
    bool holds_child = false;
    bool stop_done = false;
    ApiPhase phase = ApiPhase::Starting;
};

// The host's one managed state: the back-end record behind one lock.
struct ApiProcessGuard {
    std::mutex mutex;
    ApiRecord record;
};

// The front end's view of the record.
struct ApiStartupStatus {
    std::string phase;
    std::optional<std::string> error;

    bool operator==(const ApiStartupStatus&) const = default;
};

ApiStartupStatus read_api_status(const ApiRecord& record);

// `{"phase":…,"error":…}`, compact, UTF-8 unescaped.
std::string status_json(const ApiStartupStatus& status);

// The answer of `api_startup_error`: the error text only in phase error.
std::optional<std::string> read_api_error(const ApiRecord& record);

}  // namespace lirn::api_process
