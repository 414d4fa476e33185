// The page protocol per request, as a web view meets it: "/index.html" (decode, nonce, policy)
// and the largest script (decode only). Each request is timed on its own, so the figures are the
// median and the 99th percentile over many requests in one process; the table's size figures
// come along.
// bench-deps: lirn_manifest

#include "framework/page_protocol.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "manifest/configuration.hpp"
#include "manifest/host_manifest.hpp"

namespace {

// Built on the first call and kept for the rest of the process, so the benchmarks share one table
// and later requests don't pay for its construction.
const fw::AssetTable& table() {
    static const auto instance = lirn::manifest::embedded_asset_table();
    return *instance;
}

const std::optional<fw::Csp>& policy() {
    static const std::optional<fw::Csp> instance =
        fw::Csp::parse(lirn::manifest::content_security_policy());
    return instance;
}

// Compares the sizes get_asset returns, not those of the listed blobs, which BM_TableSize counts
// as compressed. On a tie the script listed first stays; with no non-empty .js asset the result is
// an empty string.
std::string largest_script() {
    std::string largest;
    std::size_t size = 0;
    for (const auto& [key, blob] : table().list_assets()) {
        if (key.ends_with(".js")) {
            const auto bytes = table().get_asset(key);
            if (bytes && bytes->size() > size) {
                size = bytes->size();
                largest = std::string(key);
            }
        }
    }
    return largest;
}

// Sorts the caller's samples in place and needs at least one, since it indexes without a check.
// For 5000 samples the median is index 2500 and the 99th percentile index 4950; the min keeps that
// index within the vector.
void report_latencies(benchmark::State& state, std::vector<double>& micros, std::size_t bytes) {
    std::ranges::sort(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["body_bytes"] = static_cast<double>(bytes);
}

void serve_repeatedly(benchmark::State& state, const std::string& url) {
    std::vector<double> micros;
    // Room for every sample up front, so push_back doesn't reallocate and copy between requests.
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto response = fw::serve_page(table(), policy(), url, fw::os_random_nonce);
        // The clock is read before the response is used or stored, which keeps the bookkeeping out
        // of the sample.
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(response);
        bytes = response.body.size();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    report_latencies(state, micros, bytes);
}

void BM_ServeIndexPage(benchmark::State& state) {
    serve_repeatedly(state, "lirn://localhost/index.html");
}

void BM_ServeLargestScript(benchmark::State& state) {
    const std::string key = largest_script();
    state.SetLabel(key);
    // The key follows the host directly, so it must bring its own leading slash.
    serve_repeatedly(state, "lirn://localhost" + key);
}

void BM_TableSize(benchmark::State& state) {
    double files = 0, raw = 0, compressed = 0;
    for (auto _ : state) {
        // Reset on each pass, so the totals describe one walk of the table whatever the iteration
        // count.
        files = raw = compressed = 0;
        for (const auto& [key, blob] : table().list_assets()) {
            ++files;
            compressed += static_cast<double>(blob.size());
            raw += static_cast<double>(table().get_asset(key)->size());
        }
    }
    state.counters["files"] = files;
    state.counters["raw_bytes"] = raw;
    state.counters["compressed_bytes"] = compressed;
    // Compressed over raw, so 0.25 means a quarter of the size; an empty table gives 0 instead of
    // dividing by zero.
    state.counters["ratio"] = raw > 0 ? compressed / raw : 0;
}

// Fixed counts set the number of samples behind the percentiles: 1000 requests leave nine above
// the p99 index of 990.
BENCHMARK(BM_ServeIndexPage)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeLargestScript)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableSize)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
