#pragma once
// Rows split into consecutive bands, each worked on by a thread of its own.
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace lirn::stub_capture {

struct Band {
    int first_row;
    int rows;
};

// At most `threads` bands of at least `min_rows` rows each (one band for a small picture).
inline std::vector<Band> split_rows(int height, int threads, int min_rows) {
    const int count = std::clamp(height / std::max(min_rows, 1), 1, std::max(threads, 1));
    std::vector<Band> bands;
    for (int i = 0, first = 0; i < count; ++i) {
        const int end = static_cast<int>(static_cast<long long>(height) * (i + 1) / count);
        bands.push_back({first, end - first});
        first = end;
    }
    return bands;
}

// Runs `work(band_index, band)` for every band, the first on the calling thread, and returns
// when all are done.
inline void for_each_band(const std::vector<Band>& bands,
                          const std::function<void(std::size_t, Band)>& work) {
    std::vector<std::jthread> others;
    for (std::size_t i = 1; i < bands.size(); ++i) {
        others.emplace_back(work, i, bands[i]);
    }
    if (!bands.empty()) {
        work(0, bands[0]);
    }
}

}  // namespace lirn::stub_capture
