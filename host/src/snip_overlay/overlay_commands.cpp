#include "snip_overlay/overlay_commands.hpp"

#include <memory>

#include "framework/invoke_args.hpp"
#include "framework/oneshot.hpp"
#include "snip_overlay/overlay_window.hpp"
#include "snip_pin/pin_commands.hpp"
#include "text/trim.hpp"

namespace lirn::snip_overlay {
namespace {
constexpr std::string_view kStart = "snip_overlay_start";

// The capture's bytes, from the Base64 text or, when that is empty, from the page's staged bytes.
fw::Result<std::vector<std::uint8_t>> capture_bytes(const fw::App& app,
                                                    const fw::WebviewWindow& caller,
                                                    SnipOverlayStartArgs& args) {
    if (!args.image_ref.empty() && lirn::text::trim_whitespace(args.image_base64).empty()) {
        auto staged = app.take_staged_bytes(caller, args.image_ref);
        if (!staged)
            return std::unexpected(std::string(kStagedImageMissing));
        return std::move(*staged);
    }
    auto bytes = strip_data_url_prefix(args.image_base64);
    args.image_base64.clear();
    args.image_base64.shrink_to_fit();
    return bytes;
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
    fw::Result<PreparedCapture> capture = std::unexpected(std::string());
    if (auto bytes = capture_bytes(app, caller, *record))
        capture = prepare_snip_capture(*bytes);
    else
        capture = std::unexpected(std::move(bytes.error()));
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
    auto queued = app.run_on_main_thread([work, app]() mutable {
        auto outcome = open_snip_overlay(app.platform(), std::move(work->session_id),
                                         std::move(work->capture));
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
