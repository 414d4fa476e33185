// Screen snipping on a 3840 × 2160 capture, on one thread as the main thread runs it: decoding the
// capture and drawing the overlay's first frame; the same split into decoding, dimming and first
// frame for a photo-like capture in stored deflate blocks; one frame while a selection is dragged;
// a pinned snip's rough and full-quality frames at zoom 3. Each figure is set against the 16.7 ms
// frame budget of a 60 Hz screen ("budget_pct" is the share of one frame's time). Last, the memory
// a full-screen pin zoomed to 3 times holds, and what is left of it once the pin is closed.
// bench-deps: lirn_snip_overlay_core lirn_snip_pin lirn_snip_test_images lirn_platform

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "platform/fake/fake_popups.hpp"
#include "snip_overlay/overlay_args.hpp"
#include "snip_overlay/overlay_frame.hpp"
#include "snip_overlay/overlay_state.hpp"
#include "snip_pin/frame_pool.hpp"
#include "snip_pin/pin_drawing.hpp"
#include "snip_pin/pin_proc.hpp"
#include "snip_pin/pin_windows.hpp"
#include "test_images.hpp"
#include "text/base64.hpp"

namespace {

namespace snip_overlay = lirn::snip_overlay;
namespace snip_pin = lirn::snip_pin;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

using Px = std::array<std::uint8_t, 4>;

// Something like a desktop: a soft gradient, window-like panels, and lines of "text" (short runs
// of dark pixels), so that the PNG compresses about as a real screenshot does.
const snip_pin::RgbaImage& capture() {
    static const auto image =
        snip_pin::testing::make_image(kWidth, kHeight, [](std::uint32_t x, std::uint32_t y) {
            const bool panel = (x / 640 + y / 540) % 2 == 0 && x % 640 > 40 && y % 540 > 40;
            if (panel) {
                const bool text_row = y % 24 >= 6 && y % 24 < 18 && x % 640 > 80 && x % 640 < 560;
                const bool glyph = ((x * 7 + y * 13) / 5) % 9 < 5 && (x / 7) % 11 != 0;
                if (text_row && glyph)
                    return Px{30, 30, 35, 255};
                return Px{250, 250, 252, 255};
            }
            return Px{static_cast<std::uint8_t>(40 + x * 60 / kWidth),
                      static_cast<std::uint8_t>(90 + y * 80 / kHeight), 160, 255};
        });
    return image;
}

const std::string& capture_base64() {
    static const std::string text =
        "data:image/png;base64," +
        lirn::text::encode_base64(snip_pin::testing::encode_png(capture()));
    return text;
}

// A photo-like capture (noise, nothing to compress) as RGB in stored deflate blocks, unfiltered.
const std::vector<std::uint8_t>& stored_photo_png() {
    static const auto file = [] {
        const std::size_t stride = std::size_t{kWidth} * 3 + 1;
        std::vector<std::uint8_t> raw(stride * kHeight);
        std::uint32_t state = 7;
        for (std::size_t y = 0; y < kHeight; ++y) {
            raw[y * stride] = 0;
            for (std::size_t i = 1; i < stride; ++i) {
                state = state * 1664525u + 1013904223u;
                raw[y * stride + i] = static_cast<std::uint8_t>(state >> 24);
            }
        }
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(0);
        std::vector<std::uint8_t> zdata(libdeflate_zlib_compress_bound(compressor, raw.size()));
        zdata.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), zdata.data(),
                                              zdata.size()));
        libdeflate_free_compressor(compressor);
        std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        const auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
            const auto n = static_cast<std::uint32_t>(data.size());
            png.insert(png.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16),
                                   std::uint8_t(n >> 8), std::uint8_t(n)});
            const std::size_t from = png.size();
            png.insert(png.end(), type, type + 4);
            png.insert(png.end(), data.begin(), data.end());
            const std::uint32_t crc = libdeflate_crc32(0, png.data() + from, png.size() - from);
            png.insert(png.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                                   std::uint8_t(crc >> 8), std::uint8_t(crc)});
        };
        chunk("IHDR", {0, 0, 0x0F, 0x00, 0, 0, 0x08, 0x70, 8, 2, 0, 0, 0});
        chunk("IDAT", zdata);
        chunk("IEND", {});
        return png;
    }();
    return file;
}

class NoLabels final : public snip_overlay::LabelDrawer {
  public:
    void draw_label(snip_pin::BgraFrame&, plat::Rect, std::string_view, plat::Rgba) override {}
};

// Per-iteration times: the median and the first one (cold: its buffers are fresh memory, later
// ones reuse the buffers the previous frame handed back, as on screen).
class Timings {
  public:
    void start() { start_ = std::chrono::steady_clock::now(); }
    void stop() {
        ms_.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                .count());
    }
    double median() {
        std::sort(ms_.begin(), ms_.end());
        return ms_[ms_.size() / 2];
    }
    void report(benchmark::State& state) {
        const double cold = ms_.front();
        std::sort(ms_.begin(), ms_.end());
        const double median = ms_[ms_.size() / 2];
        state.counters["ms"] = median;
        state.counters["cold_ms"] = cold;
        state.counters["budget_pct"] = median / kFrameBudgetMs * 100.0;
    }

  private:
    std::chrono::steady_clock::time_point start_;
    std::vector<double> ms_;
};

// Base64 text → bytes → RGBA → dimmed background → the first frame.
void BM_OverlayDecodeAndFirstFrame(benchmark::State& state) {
    const std::string& text = capture_base64();
    NoLabels labels;
    Timings timings;
    for (auto _ : state) {
        timings.start();
        auto bytes = snip_overlay::strip_data_url_prefix(text);
        auto image = snip_pin::decode_image_rgba(*bytes);
        snip_overlay::SnipOverlayState overlay;
        overlay.dimmed = snip_overlay::build_dimmed(*image);
        overlay.source = std::move(*image);
        auto frame = snip_overlay::compose_snip_overlay_frame(overlay, labels);
        benchmark::DoNotOptimize(frame->bytes.data());
        timings.stop();
        // Closing the overlay hands its buffers back for the next capture.
        snip_pin::frame_pool().give(std::move(frame->bytes));
        snip_pin::frame_pool().give(std::move(overlay.source.pixels));
        snip_pin::frame_pool().give(std::move(overlay.dimmed));
    }
    timings.report(state);
    state.counters["png_mib"] = static_cast<double>(text.size()) * 3 / 4 / (1024.0 * 1024.0);
}

// The photo-like capture: decoding, dimming and the first frame, each timed, with fresh memory
// every time as the command's worker has it.
void BM_OverlayStoredPhotoSplit(benchmark::State& state) {
    const auto& png = stored_photo_png();
    NoLabels labels;
    Timings decode, dim, frame_timing;
    for (auto _ : state) {
        snip_pin::frame_pool().clear();
        decode.start();
        auto image = snip_pin::decode_image_rgba(png);
        decode.stop();
        if (!image) {
            state.SkipWithError(image.error().c_str());
            return;
        }
        dim.start();
        snip_overlay::SnipOverlayState overlay;
        overlay.dimmed = snip_overlay::build_dimmed(*image);
        dim.stop();
        overlay.source = std::move(*image);
        frame_timing.start();
        auto frame = snip_overlay::compose_snip_overlay_frame(overlay, labels);
        benchmark::DoNotOptimize(frame->bytes.data());
        frame_timing.stop();
    }
    state.counters["decode_ms"] = decode.median();
    state.counters["dim_ms"] = dim.median();
    state.counters["frame_ms"] = frame_timing.median();
    state.counters["png_mib"] = static_cast<double>(png.size()) / (1024.0 * 1024.0);
}

// One frame while the user drags a 1600 × 900 selection.
void BM_OverlaySelectingFrame(benchmark::State& state) {
    snip_overlay::SnipOverlayState overlay;
    overlay.source = capture();
    overlay.dimmed = snip_overlay::build_dimmed(overlay.source);
    overlay.mode = snip_overlay::SnipOverlayMode::Selecting;
    NoLabels labels;
    Timings timings;
    int step = 0;
    for (auto _ : state) {
        overlay.selection = snip_overlay::Selection{400 + step % 7, 300, 1600, 900};
        ++step;
        timings.start();
        auto frame = snip_overlay::compose_snip_overlay_frame(overlay, labels);
        benchmark::DoNotOptimize(frame->bytes.data());
        timings.stop();
        snip_pin::frame_pool().give(std::move(frame->bytes));  // as the window hands it back
    }
    timings.report(state);
}

// A pinned snip of a third of the capture per side (1280 × 720) at zoom 3: 3864 × 2184 frames.
const snip_pin::RgbaImage& pin_source() {
    static const auto image = [] {
        snip_pin::RgbaImage out{1280, 720, std::vector<std::uint8_t>(1280u * 720 * 4)};
        const auto& full = capture();
        for (std::uint32_t y = 0; y < 720; ++y) {
            std::copy_n(full.pixels.data() + (std::size_t(y + 600) * kWidth + 1000) * 4, 1280 * 4,
                        out.pixels.data() + std::size_t(y) * 1280 * 4);
        }
        return out;
    }();
    return image;
}

void BM_PinFastFrameZoom3(benchmark::State& state) {
    const auto premultiplied = snip_pin::premultiply_bgra(pin_source().pixels);
    const std::int32_t zw = snip_pin::zoomed_length(1280, 3.0f);
    const std::int32_t zh = snip_pin::zoomed_length(720, 3.0f);
    Timings timings;
    for (auto _ : state) {
        timings.start();
        auto frame = snip_pin::compose_fast_pin_frame(premultiplied, 1280, 720, zw, zh, true);
        benchmark::DoNotOptimize(frame->bytes.data());
        timings.stop();
        snip_pin::frame_pool().give(std::move(frame->bytes));
    }
    timings.report(state);
}

// A zoom gesture: the rough frames of twenty wheel steps from 1 to 3 times, each one larger than
// the last (the buffers grow with the pin).
void BM_PinFastFramesWhileZooming(benchmark::State& state) {
    const auto premultiplied = snip_pin::premultiply_bgra(pin_source().pixels);
    std::vector<double> step_ms;
    for (auto _ : state) {
        snip_pin::frame_pool().clear();
        std::vector<std::uint8_t> on_screen;
        float scale = 1.0f;
        for (int step = 0; step < 20; ++step) {
            scale = snip_pin::apply_wheel_delta(1280, 720, scale, 0, 0, 120).scale;
            const auto start = std::chrono::steady_clock::now();
            auto frame = snip_pin::compose_fast_pin_frame(
                premultiplied, 1280, 720, snip_pin::zoomed_length(1280, scale),
                snip_pin::zoomed_length(720, scale), true);
            benchmark::DoNotOptimize(frame->bytes.data());
            // The window takes the new frame and hands back the one it showed.
            std::swap(on_screen, frame->bytes);
            snip_pin::frame_pool().give(std::move(frame->bytes));
            step_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::sort(step_ms.begin(), step_ms.end());
    state.counters["ms"] = step_ms[step_ms.size() / 2];
    state.counters["max_ms"] = step_ms.back();
    state.counters["budget_pct"] = step_ms[step_ms.size() / 2] / kFrameBudgetMs * 100.0;
}

void BM_PinFullFrameZoom3(benchmark::State& state) {
    Timings timings;
    for (auto _ : state) {
        timings.start();
        auto frame = snip_pin::compose_full_pin_frame(pin_source(), 3.0f, true);
        benchmark::DoNotOptimize(frame->bytes.data());
        timings.stop();
        snip_pin::frame_pool().give(std::move(frame->bytes));
    }
    timings.report(state);
}

// Resident memory of this process in MiB (/proc/self/statm: pages in all, then resident).
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// A pin of the whole 3840 × 2160 capture, zoomed to 3 times by twenty wheel steps (each drawn
// rough, then once at full quality), then closed. The popups are the fake backend's, which keep
// the shown frame as the real ones do.
void BM_ZoomedFullScreenPinMemoryAfterClose(benchmark::State& state) {
    auto platform = plat::fake::make_platform();
    auto& popups = platform->popups();
    const std::string png = lirn::text::encode_base64(snip_pin::testing::encode_png(capture()));
    double before = 0, peak = 0, after = 0;
    for (auto _ : state) {
        snip_pin::frame_pool().clear();  // what the benchmarks before this one left
        before = resident_mib();
        auto pin =
            snip_pin::create_snip_pin_window(*platform, {"bench", png, 0, 0, kWidth, kHeight});
        if (!pin) {
            state.SkipWithError(pin.error().c_str());
            return;
        }
        const plat::WindowId window = popups.ids().back();
        for (int step = 0; step < 20; ++step) {
            (void)popups.send(window, {plat::wm::kMouseWheel, plat::wm::wheel_wparam(120), 0});
            platform->fake_loop().step();  // the posted rough frame
        }
        (void)snip_pin::render_snip_pin(*platform, window, false);
        peak = std::max(peak, resident_mib());
        (void)popups.destroy(window);
        platform->fake_loop().step();
        after = resident_mib();
    }
    state.counters["before_mib"] = before;
    state.counters["peak_mib"] = peak;
    state.counters["after_mib"] = after;
    state.counters["kept_mib"] = after - before;
}

}  // namespace

BENCHMARK(BM_OverlayDecodeAndFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OverlayStoredPhotoSplit)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_OverlaySelectingFrame)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_PinFastFrameZoom3)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_PinFastFramesWhileZooming)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PinFullFrameZoom3)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ZoomedFullScreenPinMemoryAfterClose)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
