/*
 * Carries the pin commands from their task to the main thread, where the window functions run.
 * Arguments are read before anything is queued, so a bad call fails without touching a window.
 * Only snip_pin_show waits for a result, over a one-shot channel; the other two answer null as
 * soon as their work is queued.
 */
#include "snip_pin/pin_commands.hpp"

#include <memory>

#include "framework/invoke_args.hpp"
#include "framework/oneshot.hpp"
#include "platform/fmt.hpp"
#include "snip_pin/pin_windows.hpp"

namespace lirn::snip_pin {
namespace {

constexpr std::string_view kShow = "snip_pin_show";
constexpr std::string_view kSetHidden = "snip_pin_set_hidden_for_capture";

}  // namespace

std::string main_thread_unreachable(std::string_view framework_error) {
    return plat::fmt("无法切换到主线程: {}", framework_error);
}

fw::Result<fw::Json> snip_pin_show(const fw::App& app, fw::Json& args) {
    auto present = fw::args::required(args, kShow, "args");
    if (!present)
        return std::unexpected(std::move(present.error()));
    // operator[] on a mutable object would insert null for a missing key, so `required` has to
    // succeed first.
    auto record = read_snip_pin_show_args(args["args"]);
    if (!record)
        return std::unexpected(fw::args::invalid_args(kShow, "args", record.error()));

    snip_pin_app_handle().fill(app);
    auto [sender, receiver] = fw::oneshot<fw::Result<std::uint64_t>>();
    // std::function needs a copyable callable: the work travels behind a shared pointer, and a
    // closure dropped unrun drops the sender with it, which wakes the wait below.
    struct Work {
        fw::OneshotSender<fw::Result<std::uint64_t>> sender;
        SnipPinShowArgs args;
    };
    auto work = std::make_shared<Work>(Work{std::move(sender), std::move(*record)});
    auto queued = app.run_on_main_thread([work, app]() mutable {
        auto outcome = create_snip_pin_window(app.platform(), std::move(work->args));
        (void)work->sender.send(std::move(outcome));
    });
    // This reference must go before the wait: if it stayed, a closure dropped unrun would leave
    // the sender alive and recv would have nothing to wake it.
    work.reset();
    if (!queued)
        return std::unexpected(main_thread_unreachable(queued.error()));
    auto outcome = receiver.recv();
    // Two layers can fail: the outer when the sender vanished without an answer, the inner when
    // creating the window reported an error.
    if (!outcome)
        return std::unexpected(std::string(kClosedChannel));
    if (!*outcome)
        return std::unexpected(std::move(outcome->error()));
    return fw::Json(**outcome);
}

fw::Result<fw::Json> snip_pin_close_all(const fw::App& app) {
    auto queued = app.run_on_main_thread([app] { close_all_snip_pins(app.platform()); });
    if (!queued)
        return std::unexpected(main_thread_unreachable(queued.error()));
    return fw::Json(nullptr);
}

fw::Result<fw::Json> snip_pin_set_hidden_for_capture(const fw::App& app, const fw::Json& args) {
    auto hidden = fw::args::boolean(args, kSetHidden, "hidden");
    if (!hidden)
        return std::unexpected(std::move(hidden.error()));
    auto queued = app.run_on_main_thread(
        [app, hidden = *hidden] { set_snip_pins_hidden(app.platform(), hidden); });
    if (!queued)
        return std::unexpected(main_thread_unreachable(queued.error()));
    return fw::Json(nullptr);
}

}  // namespace lirn::snip_pin
