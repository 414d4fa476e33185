#pragma once
// Trimming as the host's inputs need it: Unicode white space (U+3000 and the other wide spaces
// included) removed from both ends of UTF-8 text.
#include <string_view>

namespace lirn::text {

// Removes Unicode white space (the White_Space property) from both ends of UTF-8 text. Bytes that
// are not valid UTF-8 end the trimming there.
std::string_view trim_whitespace(std::string_view text);

// The same at the start only; white space at the end stays.
std::string_view trim_start_whitespace(std::string_view text);

}  // namespace lirn::text
