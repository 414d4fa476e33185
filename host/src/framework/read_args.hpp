#pragma once
// One way to read a command's arguments: into a small struct that lists its fields once.
//
//   struct SeekArgs {
//       std::int64_t offset = 0;
//       std::string whence;
//       static constexpr auto fields() {
//           return std::tuple{args::field("offset", &SeekArgs::offset),
//                             args::field("whence", &SeekArgs::whence)};
//       }
//   };
//   auto a = args::read_args<SeekArgs>(inv.args, inv.cmd);
//   if (!a) return std::unexpected(a.error());
//
// Fields are read in the order listed; the first refusal is the error, with the texts of
// invoke_args.hpp. A required field must be present; an optional one keeps the member's default
// when absent or null. A member that is itself such a struct reads a nested object.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "framework/invoke_args.hpp"

namespace fw::args {

template <class Struct, class Member>
struct Field {
    std::string_view key;
    Member Struct::*member;
    bool required;
};

template <class Struct, class Member>
constexpr Field<Struct, Member> field(std::string_view key, Member Struct::*member) {
    return {key, member, true};
}

template <class Struct, class Member>
constexpr Field<Struct, Member> optional_field(std::string_view key, Member Struct::*member) {
    return {key, member, false};
}

template <class T>
concept ArgumentRecord = requires {
    T::fields();
};

template <ArgumentRecord T>
Result<T> read_args(const Json& args, std::string_view cmd);

namespace detail {

template <class>
inline constexpr bool unsupported_member = false;

template <class Member>
Result<Member> read_member(const Json& args, std::string_view cmd, std::string_view key) {
    if constexpr (std::is_same_v<Member, std::string>) {
        return string(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, bool>) {
        return boolean(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, std::int32_t>) {
        return i32(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, std::int64_t>) {
        return i64(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, std::uint32_t>) {
        return u32(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, std::uint64_t>) {
        return u64(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, double>) {
        return number(args, cmd, key);
    } else if constexpr (std::is_same_v<Member, Json>) {
        auto value = required(args, cmd, key);
        if (!value) {
            return std::unexpected(value.error());
        }
        return **value;
    } else if constexpr (ArgumentRecord<Member>) {
        auto value = required(args, cmd, key);
        if (!value) {
            return std::unexpected(value.error());
        }
        if (!(*value)->is_object()) {
            return std::unexpected(invalid_args(cmd, key, type_message(**value, "an object")));
        }
        return read_args<Member>(**value, cmd);
    } else {
        static_assert(unsupported_member<Member>, "no argument reader for this member type");
    }
}

// Reads one field into `out`; answers the refusal, if any.
template <class Struct, class Member>
std::optional<std::string> read_field(const Json& args, std::string_view cmd,
                                      const Field<Struct, Member>& f, Struct& out) {
    if (!f.required && optional(args, f.key) == nullptr) {
        return std::nullopt;
    }
    auto value = read_member<Member>(args, cmd, f.key);
    if (!value) {
        return value.error();
    }
    out.*f.member = std::move(*value);
    return std::nullopt;
}

}  // namespace detail

template <ArgumentRecord T>
Result<T> read_args(const Json& args, std::string_view cmd) {
    T out{};
    std::optional<std::string> refusal;
    std::apply(
        [&](const auto&... fields) {
            // Stops at the first refusal: later fields are not read.
            ((refusal = refusal ? refusal : detail::read_field(args, cmd, fields, out)), ...);
        },
        T::fields());
    if (refusal) {
        return std::unexpected(std::move(*refusal));
    }
    return out;
}

}  // namespace fw::args
