// The log facade writing into the rotating log file: cost per line, from one thread and from four
// writing at once (the facade serialises them), with the file's real rotation policy.
// bench-deps: lirn_framework
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "framework/log.hpp"
#include "framework/plugins/log/file_logging.hpp"

namespace {

std::filesystem::path folder() {
    return std::filesystem::temp_directory_path() /
           ("lirn-bench-log-" + std::to_string(::getpid()));
}

void BM_LogLineToFile(benchmark::State& state) {
    if (state.thread_index() == 0) {
        std::filesystem::remove_all(folder());
        fw::log_file::FileLogging settings{
            folder(), "lirn-host", fw::log::Level::Info, {10ull * 1024 * 1024, 5}};
        if (!fw::log_file::install_file_logging(settings))
            state.SkipWithError("no log file");
    }
    int i = 0;
    for (auto _ : state) {
        fw::log::info("app_lib::api_process", "Killing process listening on port {} (pid={})", 8765,
                      ++i);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        fw::log::set_sink(nullptr);
        std::filesystem::remove_all(folder());
    }
}
BENCHMARK(BM_LogLineToFile)->Threads(1)->Threads(4)->UseRealTime();

// A line below the level: dropped before it is formatted.
void BM_DebugLineDropped(benchmark::State& state) {
    fw::log::set_max_level(fw::log::Level::Info);
    for (auto _ : state) {
        fw::log::debug("app_lib", "dropped {} {}", 1, "text");
    }
}
BENCHMARK(BM_DebugLineDropped);

}  // namespace

BENCHMARK_MAIN();
