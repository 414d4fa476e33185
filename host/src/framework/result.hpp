#pragma once
// Errors are values: every fallible framework operation answers Result<T> or Status with a short
// text saying what went wrong.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace fw {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;
using Json = nlohmann::json;

// r's value passed through f, or r's error (our compiler's std::expected has no transform()).
template <class T, class E, class F>
auto map_result(const std::expected<T, E>& r, F&& f)
    -> std::expected<std::invoke_result_t<F, const T&>, E> {
    if (!r) {
        return std::unexpected(r.error());
    }
    return f(*r);
}

}  // namespace fw
