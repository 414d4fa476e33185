/*
 * Answers monitor queries from a list in memory and logs each one. Point lookups take the first
 * monitor in list order whose bounds contain the point; of_window() gets its point from the fake
 * Windows.
 */
#include "platform/fake/fake_areas.hpp"
#include "platform/fmt.hpp"

namespace plat::fake {

Monitors::Monitors(Platform& platform) : platform_(platform) {
    // One monitor is there from the start, so primary() has an answer before a test calls set().
    monitors_.push_back(
        Monitor{"FAKE-1", Rect{{0, 0}, {1920, 1080}}, Rect{{0, 0}, {1920, 1040}}, 1.0});
}

std::vector<Monitor> Monitors::all() const {
    calls_of(platform_).record("monitors.all");
    return monitors_;
}

std::optional<Monitor> Monitors::primary() const {
    calls_of(platform_).record("monitors.primary");
    if (monitors_.empty()) {
        return std::nullopt;
    }
    return monitors_.front();
}

std::optional<Monitor> Monitors::at_point(Point p) const {
    calls_of(platform_).record(plat::fmt("monitors.at_point {},{}", p.x, p.y));
    for (const auto& m : monitors_) {
        if (m.bounds.contains(p)) {
            return m;
        }
    }
    return std::nullopt;
}

std::optional<Monitor> Monitors::of_window(WindowId id) const {
    calls_of(platform_).record(plat::fmt("monitors.of_window {}", id));
    // The cast is unchecked: it holds because the platform here is a fake one, whose windows() is
    // this namespace's Windows.
    auto& windows = static_cast<Windows&>(platform_.windows());
    const FakeWindow* w = windows.find(id);
    if (w == nullptr) {
        return std::nullopt;
    }
    // Only the outer position counts, not the area covered. A window at 1900,0 that is 800 wide
    // still belongs to the default monitor, which ends at 1920.
    const Point p = w->state.outer_position;
    for (const auto& m : monitors_) {
        if (m.bounds.contains(p)) {
            return m;
        }
    }
    // A window placed outside every monitor, say at -10,0, falls back to the first one.
    return monitors_.empty() ? std::nullopt : std::optional(monitors_.front());
}

}  // namespace plat::fake
