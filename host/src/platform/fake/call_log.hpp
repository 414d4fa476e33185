// What the fake backend's areas were asked to do, in order ("windows.show 1", …).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace plat::fake {

class CallLog {
  public:
    void record(std::string call);
    std::vector<std::string> all() const;
    // Calls that begin with `prefix`, in order.
    std::vector<std::string> starting_with(std::string_view prefix) const;
    bool contains(std::string_view call) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The call log of the fake platform an area belongs to (the areas record into it).
CallLog& calls_of(Platform& platform);

}  // namespace plat::fake
