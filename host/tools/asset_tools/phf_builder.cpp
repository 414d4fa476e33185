#include "asset_tools/phf_builder.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace lirn::tools {
namespace {

constexpr std::size_t kKeysPerBucket = 5;
constexpr int kSeedAttempts = 1000;

// Places every bucket, largest first; false when some bucket finds no free displacement.
bool try_layout(std::span<const std::string> keys, std::uint64_t table_key, PhfLayout& layout) {
    const auto n = static_cast<std::uint32_t>(keys.size());
    const std::size_t bucket_count = (keys.size() + kKeysPerBucket - 1) / kKeysPerBucket;
    std::vector<fw::phf::Hashes> hashes;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        hashes.push_back(fw::phf::hash(keys[i], table_key));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, std::greater<>{},
                             [&](std::size_t b) { return buckets[b].size(); });

    constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    layout.key = table_key;
    layout.displacements.assign(bucket_count, {0, 0});
    layout.slot_to_key.assign(keys.size(), kFree);
    std::vector<std::uint32_t> slots;
    for (const std::size_t b : order) {
        bool placed = buckets[b].empty();
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                slots.clear();
                bool fits = true;
                for (const std::size_t i : buckets[b]) {
                    const std::uint32_t slot = fw::phf::slot(hashes[i], {d1, d2}, n);
                    if (layout.slot_to_key[slot] != kFree ||
                        std::ranges::find(slots, slot) != slots.end()) {
                        fits = false;
                        break;
                    }
                    slots.push_back(slot);
                }
                if (fits) {
                    for (std::size_t k = 0; k < slots.size(); ++k) {
                        layout.slot_to_key[slots[k]] = buckets[b][k];
                    }
                    layout.displacements[b] = {d1, d2};
                    placed = true;
                }
            }
        }
        if (!placed) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<PhfLayout, std::string> build_phf(std::span<const std::string> keys) {
    if (keys.empty()) {
        return std::unexpected("no keys to hash");
    }
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) {
        return std::unexpected("duplicate keys");
    }
    std::uint64_t seed = 0x4c49524e2d415354ULL;
    for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
        seed = fw::phf::mix64(seed + 0x9e3779b97f4a7c15ULL);
        PhfLayout layout;
        if (try_layout(keys, seed, layout)) {
            return layout;
        }
    }
    return std::unexpected("no perfect hash found after " + std::to_string(kSeedAttempts) +
                           " keys");
}

}  // namespace lirn::tools
