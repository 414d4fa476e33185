#include "snip_overlay/overlay_commands.hpp"

#include <memory>

#include "framework/invoke_args.hpp"
#include "framework/oneshot.hpp"
#include "snip_overlay/overlay_window.hpp"
#include "snip_pin/pin_commands.hpp"

namespace lirn::snip_overlay {
namespace {
constexpr std::string_view kStart = "snip_overlay_start";
}  // namespace

fw::Result<fw::Json> snip_overlay_start(const fw::App& app, fw::Json& args) {
    auto present = fw::args::required(args, kStart, "args");
    if (!present)
        return std::unexpected(std::move(present.error()));
    auto record = read_snip_overlay_start_args(args["args"]);
    if (!record)
        return std::unexpected(fw::args::invalid_args(kStart, "args", record.error()));

    snip_overlay_app_handle().fill(app);
    auto [sender, receiver] = fw::oneshot<fw::Status>();
    // Behind a shared pointer because std::function copies; a closure dropped unrun drops the
    // sender, which wakes the wait below.
    struct Work {
        fw::OneshotSender<fw::Status> sender;
        SnipOverlayStartArgs args;
    };
    auto work = std::make_shared<Work>(Work{std::move(sender), std::move(*record)});
    auto queued = app.run_on_main_thread([work, app]() mutable {
        auto outcome = open_snip_overlay(app.platform(), std::move(work->args));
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
