#pragma once
// Text formatting with "{}" placeholders (the standard library of our compiler has no <format>).
// The framework re-exports it as fw::fmt.
//
//   plat::fmt("window {} moved to {},{}", label, x, y)
//
// Each "{}" takes the next argument; "{{" and "}}" write a brace. Strings and string views are
// written as they are, bools as true/false, numbers in their shortest exact decimal form, and
// anything else through its operator<<. Missing arguments leave "{}" in place; extra ones are
// ignored.

#include <charconv>
#include <concepts>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {
namespace detail_fmt {

template <class T>
void append(std::string& out, const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<D, char>) {
        out += value;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(value);
    } else if constexpr (std::is_integral_v<D> || std::is_floating_point_v<D>) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        out.append(buf, ec == std::errc() ? end : buf);
    } else if constexpr (std::is_enum_v<D>) {
        append(out, static_cast<std::underlying_type_t<D>>(value));
    } else {
        std::ostringstream s;
        s << value;
        out += s.str();
    }
}

inline void write_until_placeholder(std::string& out, std::string_view& fmt) {
    while (!fmt.empty()) {
        if (fmt.starts_with("{{") || fmt.starts_with("}}")) {
            out += fmt[0];
            fmt.remove_prefix(2);
        } else if (fmt.starts_with("{}")) {
            return;
        } else {
            out += fmt[0];
            fmt.remove_prefix(1);
        }
    }
}

}  // namespace detail_fmt

template <class... Args>
std::string fmt(std::string_view format, const Args&... args) {
    std::string out;
    out.reserve(format.size() + 16 * sizeof...(Args));
    auto one = [&](const auto& arg) {
        detail_fmt::write_until_placeholder(out, format);
        if (format.starts_with("{}")) {
            detail_fmt::append(out, arg);
            format.remove_prefix(2);
        }
    };
    (one(args), ...);
    (void)one;
    while (!format.empty()) {
        detail_fmt::write_until_placeholder(out, format);
        if (format.starts_with("{}")) {
            out += "{}";
            format.remove_prefix(2);
        }
    }
    return out;
}

}  // namespace plat
