#pragma once
// Page messages are read as JSON; copying, comparing or writing a value recurses once per level,
// so a message nested without bound could exhaust the stack. Its depth is measured on the text,
// before anything is parsed or copied.

#include <cstddef>
#include <string_view>

namespace fw {

// The deepest a page message may nest arrays and objects (the call object itself is level 1).
inline constexpr std::size_t kMaxMessageNesting = 128;

// The deepest nesting of arrays and objects in `json` text, brackets inside strings not counted.
// Stops counting once `limit` is passed (the answer is then limit + 1). Malformed text gets a
// number too; the parser refuses it afterwards.
std::size_t json_nesting_depth(std::string_view json, std::size_t limit = kMaxMessageNesting);

}  // namespace fw
