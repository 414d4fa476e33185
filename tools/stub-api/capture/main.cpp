// The stand-in's screen capture helper. It stays running beside the stand-in and answers one
// request line at a time on standard input:
//
//   capture <path>     grab the X display's root window and write it as a PNG to <path>
//                      (an existing file there is overwritten)
//
// with the lines
//
//   grabbed <width> <height>    the pixels are in memory (the file follows)
//   written <bytes>             the file is complete
//   failed <message>            instead of either (after "grabbed", the file is not there)
//
// At start it answers "ready" once the display is open, or "failed <message>" and ends. It ends
// when its input closes, so it never outlives the stand-in.
#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "capture/bands.hpp"
#include "capture/png_encoder.hpp"
#include "capture/png_file.hpp"
#include "capture/scanlines.hpp"
#include "capture/screen_grab.hpp"

namespace {

using namespace lirn::stub_capture;

// Rows per band below which a thread is not worth starting for the pixel conversion.
constexpr int kMinConvertRows = 64;

int worker_threads() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
}

std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

void answer(const std::string& line) {
    std::cout << one_line(line) << '\n' << std::flush;
}

void capture(ScreenGrab& screen, const std::string& path, std::vector<std::uint8_t>& scanlines) {
    const auto image = screen.grab();
    if (!image) {
        answer("failed " + image.error());
        return;
    }
    if (!readable(image->layout)) {
        answer("failed the X display's pixel layout is not one this program reads");
        return;
    }
    answer("grabbed " + std::to_string(image->width) + " " + std::to_string(image->height));
    const int threads = worker_threads();
    scanlines.resize(scanline_bytes(image->width) * static_cast<std::size_t>(image->height));
    for_each_band(split_rows(image->height, threads, kMinConvertRows), [&](std::size_t, Band band) {
        to_scanlines(image->pixels + band.first_row * image->stride, image->stride, image->width,
                     band.rows, image->layout,
                     scanlines.data() + band.first_row * scanline_bytes(image->width));
    });
    try {
        const Packing packing = choose_packing(scanlines, image->width, image->height);
        const PngPieces png = encode_png(scanlines, image->width, image->height, packing, threads);
        if (auto written = write_png_file(path, png.spans(scanlines)); !written) {
            answer("failed " + written.error());
            return;
        }
        answer("written " + std::to_string(png.size()));
    } catch (const std::exception& error) {
        answer(std::string("failed ") + error.what());
    }
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    auto screen = ScreenGrab::open();
    if (!screen) {
        answer("failed " + screen.error());
        return 1;
    }
    answer("ready");
    std::vector<std::uint8_t> scanlines;  // kept between captures: the screen rarely changes size
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.starts_with("capture ") && line.size() > 8) {
            capture(**screen, line.substr(8), scanlines);
        } else {
            answer("failed unknown request");
        }
    }
    return 0;
}
