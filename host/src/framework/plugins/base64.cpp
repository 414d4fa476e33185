/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time through one
 * 24-bit number. Both directions rely on the same order: the first byte or character takes the
 * highest bits. encode looks up 6-bit values in the alphabet, and decode reverses that with
 * value_of, reporting bad input as an error result.
 */
#include "framework/plugins/base64.hpp"

namespace fw::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // "=" lands here too, so decode must deal with padding before it calls this.
    return -1;
}

}  // namespace

std::string encode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = (std::uint32_t(data[i]) << 16) |
                                (i + 1 < size ? std::uint32_t(data[i + 1]) << 8 : 0) |
                                (i + 2 < size ? std::uint32_t(data[i + 2]) : 0);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        // Missing bytes count as zero bits in n, and "=" marks their places: the single byte 0x4D
        // gives n = 0x4D0000, indexes 19 and 16, hence "TQ==".
        out.push_back(i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? kAlphabet[n & 63] : '=');
    }
    return out;
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected("invalid base64: length is not a multiple of 4");
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the final group; elsewhere "=" fails
            // as an ordinary character.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, nothing but more padding may follow, so "TQ=A" is refused at
            // index 3.
            if (padding > 0 || (v[k] = value_of(c)) < 0) {
                return std::unexpected("invalid base64 character at " + std::to_string(i + k));
            }
        }
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Each "=" drops one byte: "TQ==" has padding 2 and yields only 0x4D.
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

}  // namespace fw::base64
