// One running instance per user: a later start hands its arguments and folder to the running one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace plat {

class SingleInstance {
  public:
    using SecondStart = std::function<void(std::vector<std::string> args, std::string cwd)>;

    virtual ~SingleInstance() = default;

    // Becomes the primary instance of `app_id` and answers true; `on_second_start` then runs on
    // the main thread for every later start. When another instance is already primary, hands it
    // `args` and `cwd`, waits until it has taken them and answers false. Of several starts at the
    // same moment exactly one becomes primary.
    virtual Result<bool> claim(const std::string& app_id, const std::vector<std::string>& args,
                               const std::string& cwd, SecondStart on_second_start) = 0;
};

}  // namespace plat
