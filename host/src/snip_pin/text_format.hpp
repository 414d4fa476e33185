#pragma once
// A small stand-in for std::format (not in this compiler's library): each "{}" in the pattern is
// replaced by the next argument, which is text or an integer.
#include <concepts>
#include <string>
#include <string_view>

namespace snip_pin {
namespace detail {

inline void append_arg(std::string& out, std::string_view text) {
    out.append(text);
}
inline void append_arg(std::string& out, const char* text) {
    out.append(text);
}
inline void append_arg(std::string& out, const std::string& text) {
    out.append(text);
}
template <std::integral T>
void append_arg(std::string& out, T value) {
    out.append(std::to_string(value));
}

inline void format_into(std::string& out, std::string_view pattern) {
    out.append(pattern);
}

template <typename First, typename... Rest>
void format_into(std::string& out, std::string_view pattern, const First& first,
                 const Rest&... rest) {
    const auto at = pattern.find("{}");
    if (at == std::string_view::npos) {
        out.append(pattern);
        return;
    }
    out.append(pattern.substr(0, at));
    append_arg(out, first);
    format_into(out, pattern.substr(at + 2), rest...);
}

}  // namespace detail

template <typename... Args>
std::string format_text(std::string_view pattern, const Args&... args) {
    std::string out;
    out.reserve(pattern.size() + 16 * sizeof...(Args));
    detail::format_into(out, pattern, args...);
    return out;
}

}  // namespace snip_pin
