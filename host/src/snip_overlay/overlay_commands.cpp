#include "snip_overlay/overlay_commands.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/invoke_args.hpp"
#include "framework/log.hpp"
#include "framework/oneshot.hpp"
#include "snip_overlay/image_fetch.hpp"
#include "snip_overlay/overlay_window.hpp"
#include "snip_pin/pin_commands.hpp"
#include "text/trim.hpp"

namespace lirn::snip_overlay {
namespace {
constexpr std::string_view kStart = "snip_overlay_start";

// The capture's bytes as they arrived: decoded from Base64 or taken from the staged bytes, or
// the body the host read from the back end (kept as it came, to spare a copy of megabytes).
struct CaptureBytes {
    std::vector<std::uint8_t> bytes;
    std::string body;
    std::span<const std::uint8_t> view() const {
        if (!bytes.empty())
            return bytes;
        return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
    }
};

// The capture's bytes: from the Base64 text; when that is empty, from the page's staged bytes,
// or else read from the back end's session.
fw::Result<CaptureBytes> capture_bytes(const fw::App& app, const fw::WebviewWindow& caller,
                                       SnipOverlayStartArgs& args) {
    const bool no_text = lirn::text::trim_whitespace(args.image_base64).empty();
    if (no_text && !args.image_ref.empty()) {
        auto staged = app.take_staged_bytes(caller, args.image_ref);
        if (!staged)
            return std::unexpected(std::string(kStagedImageMissing));
        return CaptureBytes{.bytes = std::move(*staged), .body = {}};
    }
    if (no_text && !args.image_session_id.empty()) {
        auto body = fetch_snip_image(app, args.image_session_id);
        if (!body)
            return std::unexpected(std::move(body.error()));
        return CaptureBytes{.bytes = {}, .body = std::move(*body)};
    }
    auto bytes = strip_data_url_prefix(args.image_base64);
    args.image_base64.clear();
    args.image_base64.shrink_to_fit();
    if (!bytes)
        return std::unexpected(std::move(bytes.error()));
    return CaptureBytes{.bytes = std::move(*bytes), .body = {}};
}

}  // namespace

fw::Result<fw::Json> snip_overlay_start(const fw::App& app, fw::Json& args,
                                        const fw::WebviewWindow& caller) {
    auto present = fw::args::required(args, kStart, "args");
    if (!present)
        return std::unexpected(std::move(present.error()));
    auto record = read_snip_overlay_start_args(args["args"]);
    if (!record)
        return std::unexpected(fw::args::invalid_args(kStart, "args", record.error()));

    snip_overlay_app_handle().fill(app);
    // Decoding and dimming a whole-screen capture take longer than everything the main thread
    // then does with it, so they happen here, on the worker; a failure is answered by the main
    // thread's part all the same (it closes an open overlay first).
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::size_t image_bytes = 0;
    Clock::time_point read;
    fw::Result<PreparedCapture> capture = std::unexpected(std::string());
    if (auto bytes = capture_bytes(app, caller, *record)) {
        read = Clock::now();
        image_bytes = bytes->view().size();
        capture = prepare_snip_capture(bytes->view());
    } else {
        capture = std::unexpected(std::move(bytes.error()));
    }
    const auto prepared = Clock::now();
    auto [sender, receiver] = fw::oneshot<fw::Status>();
    // Behind a shared pointer because std::function copies; a closure dropped unrun drops the
    // sender, which wakes the wait below.
    struct Work {
        fw::OneshotSender<fw::Status> sender;
        std::string session_id;
        fw::Result<PreparedCapture> capture;
    };
    auto work = std::make_shared<Work>(
        Work{std::move(sender), std::move(record->session_id), std::move(capture)});
    auto queued = app.run_on_main_thread([work, app, started, read, prepared,
                                          image_bytes]() mutable {
        const auto opening = Clock::now();
        const bool had_capture = work->capture.has_value();
        auto outcome = open_snip_overlay(app.platform(), std::move(work->session_id),
                                         std::move(work->capture));
        if (had_capture && outcome) {
            // Where a capture's time goes, for the figures of a slow machine.
            const auto ms = [](Clock::duration d) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
            };
            fw::log::info(kSnipOverlayLogTarget,
                          "snip overlay open: {} bytes read in {} ms, decoded and dimmed in {} ms, "
                          "waited {} ms for the main thread, window and first frame in {} ms",
                          image_bytes, ms(read - started), ms(prepared - read),
                          ms(opening - prepared), ms(Clock::now() - opening));
        }
        (void)work->sender.send(std::move(outcome));
    });
    work.reset();
    if (!queued)
        return std::unexpected(snip_pin::main_thread_unreachable(queued.error()));
    auto outcome = receiver.recv();
    if (!outcome)
        return std::unexpected(std::string(snip_pin::kClosedChannel));
    if (!*outcome)
        return std::unexpected(std::move(outcome->error()));
    return fw::Json(nullptr);
}

fw::Result<fw::Json> snip_overlay_cancel(const fw::App& app) {
    auto queued = app.run_on_main_thread([app] { close_snip_overlay(app.platform()); });
    if (!queued)
        return std::unexpected(snip_pin::main_thread_unreachable(queued.error()));
    return fw::Json(nullptr);
}

}  // namespace lirn::snip_overlay
