#include "text/base64.hpp"

#include <array>

namespace lirn::text {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr auto kReverse = make_reverse_table();

std::string invalid_symbol(unsigned char symbol, std::size_t offset) {
    return "invalid symbol " + std::to_string(symbol) + " at offset " + std::to_string(offset);
}

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t group = bytes[i] << 16;
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64_strict(std::string_view text) {
    std::vector<std::uint8_t> out;
    if (text.empty())
        return out;
    // Report a stray symbol before a bad length, so that "abc def" names the space.
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            // "=" may only close the text: one or two of them, nothing after.
            const std::size_t from_end = text.size() - i;
            if (from_end > 2)
                return std::unexpected(invalid_symbol(c, i));
            for (std::size_t j = i; j < text.size(); ++j) {
                if (text[j] != '=')
                    return std::unexpected(invalid_symbol(static_cast<unsigned char>(text[j]), j));
            }
            padding = from_end;
            break;
        }
        if (kReverse[c] < 0)
            return std::unexpected(invalid_symbol(c, i));
    }
    if (text.size() % 4 != 0) {
        return std::unexpected("invalid length " + std::to_string(text.size()) +
                               " (not a multiple of 4)");
    }
    out.reserve(text.size() / 4 * 3);
    const std::size_t data_len = text.size() - padding;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_len; ++i) {
        acc =
            (acc << 6) | static_cast<std::uint32_t>(kReverse[static_cast<unsigned char>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // Leftover bits of the last symbol must be zero (canonical encoding).
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        const std::size_t last = data_len - 1;
        return std::unexpected("invalid last symbol " +
                               std::to_string(static_cast<unsigned char>(text[last])) +
                               " at offset " + std::to_string(last));
    }
    return out;
}

}  // namespace lirn::text
