#pragma once
// A C++ string literal for any bytes: printable ASCII as is, everything else (and the characters
// that could end the literal or form a trigraph) as octal escapes.

#include <cstdio>
#include <string>
#include <string_view>

namespace lirn::tools {

inline std::string cpp_literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof(escape), "\\%03o", b);
            out += escape;
        }
    }
    return out + "\"";
}

}  // namespace lirn::tools
