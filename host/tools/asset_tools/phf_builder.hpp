#pragma once
// Builds the hash-and-displace perfect hash the embedded asset table looks keys up with
// (framework/phf.hpp): about five keys per displacement pair.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "framework/phf.hpp"

namespace lirn::tools {

struct PhfLayout {
    std::uint64_t key = 0;
    std::vector<fw::phf::Displacement> displacements;
    std::vector<std::size_t> slot_to_key;  // slot → index into the keys given
};

// Deterministic: the same keys give the same layout. Keys must be distinct.
std::expected<PhfLayout, std::string> build_phf(std::span<const std::string> keys);

}  // namespace lirn::tools
