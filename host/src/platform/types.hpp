// Plain value types shared by every platform area.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace plat {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

// Physical (device) pixels unless a field says otherwise.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point position;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
    bool contains(Point p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.width &&
               p.y < position.y + size.height;
    }
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A window icon: 8-bit RGBA, rows top to bottom, width × height × 4 bytes.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class Theme { light, dark };

inline const char* theme_name(Theme t) {
    return t == Theme::dark ? "dark" : "light";
}

// Identifies a native top-level window of the platform; 0 is never a valid window.
using WindowId = std::uint64_t;

}  // namespace plat
