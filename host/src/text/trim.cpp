#include "text/trim.hpp"

#include <cstddef>

namespace lirn::text {
namespace {

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

char32_t utf8_decode(std::string_view text, std::size_t pos, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
        case 3:
            return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        default:
            return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                   ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
    }
}

// The White_Space property of Unicode.
bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_start_whitespace(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t len = utf8_length(static_cast<unsigned char>(text[start]));
        if (len == 0 || start + len > text.size())
            break;
        if (!is_unicode_whitespace(utf8_decode(text, start, len)))
            break;
        start += len;
    }
    return text.substr(start);
}

std::string_view trim_whitespace(std::string_view text) {
    text = trim_start_whitespace(text);
    const std::size_t start = 0;
    // Trailing: walk back to the start of the last code point.
    std::size_t end = text.size();
    while (end > start) {
        std::size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        const std::size_t len = utf8_length(static_cast<unsigned char>(text[lead]));
        if (len == 0 || lead + len != end)
            break;
        if (!is_unicode_whitespace(utf8_decode(text, lead, len)))
            break;
        end = lead;
    }
    return text.substr(start, end - start);
}

}  // namespace lirn::text
