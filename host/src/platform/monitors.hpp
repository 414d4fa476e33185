// Monitors and their work areas, in physical pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace plat {

// Equality compares each field, the scale factor exactly, so a change in any one makes two values
// differ.
struct Monitor {
    std::string name;
    Rect bounds;
    Rect work_area;
    double scale_factor = 1.0;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// Answers come back by value, so a Monitor held by a caller does not follow later changes.
class Monitors {
  public:
    virtual ~Monitors() = default;
    virtual std::vector<Monitor> all() const = 0;
    virtual std::optional<Monitor> primary() const = 0;
    virtual std::optional<Monitor> at_point(Point p) const = 0;
    virtual std::optional<Monitor> of_window(WindowId id) const = 0;
};

}  // namespace plat
