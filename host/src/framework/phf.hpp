#pragma once
// The keyed hash of the embedded asset table's perfect-hash maps. The table generator and the
// run-time lookup must agree on it, so it lives in this header only.

#include <cstdint>
#include <string_view>

namespace fw::phf {

struct Hashes {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

constexpr std::uint64_t hash64(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = mix64(seed ^ 0x9e3779b97f4a7c15ULL) ^ bytes.size();
    for (char c : bytes) {
        h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    }
    return mix64(h);
}

constexpr Hashes hash(std::string_view key, std::uint64_t table_key) {
    const std::uint64_t a = hash64(key, table_key);
    const std::uint64_t b = hash64(key, table_key ^ 0xd6e8feb86659fd93ULL);
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
            static_cast<std::uint32_t>(b)};
}

// The slot of a key: (d1 × f1 + d2 + f2) modulo the entry count, in wrapping 32-bit arithmetic.
constexpr std::uint32_t slot(const Hashes& h, Displacement d, std::uint32_t entry_count) {
    const std::uint32_t mixed = d.d1 * h.f1 + d.d2 + h.f2;
    return mixed % entry_count;
}

}  // namespace fw::phf
