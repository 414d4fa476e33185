// Every host command, one registration each. A command reads its arguments from `inv.args` with
// fw::args in the order it lists them; the first refusal is its answer and its body does not run.
// Main-thread commands answer a value or an error text; async ones are handed the invocation on
// the async runtime and answer it themselves.
#include "debug_capture/capture_report.hpp"
#include "debug_capture/focus_probe.hpp"
#include "download_watch_notify/toast.hpp"
#include "framework/invoke_args.hpp"
#include "lib/bring_to_front.hpp"
#include "lib/close_hold.hpp"
#include "lib/dispatcher.hpp"
#include "lib/start_commands.hpp"
#include "main_window_drag/drag_commands.hpp"
#include "snip_overlay/overlay_commands.hpp"
#include "snip_pin/pin_commands.hpp"

namespace lirn::lib {
namespace {

// The lambdas adapt an invocation to plain functions: they read the arguments and pass on what the
// function needs. A main_thread routine returns its result and the dispatcher answers with it;
// async and deferred routines own the invocation, return nothing and have to answer on every path
// themselves. A name registered twice would keep the later routine, since the table overwrites the
// entry.
CommandTable make_host_commands() {
    CommandTable table;

    // ── start-up surface ──
    table.main_thread("open_logs_dir",
                      [](fw::Invocation& inv) { return open_logs_dir(inv.app()); });
    table.main_thread("api_startup_status",
                      [](fw::Invocation& inv) { return api_startup_status(inv.app(), inv.cmd); });
    table.main_thread("api_startup_error",
                      [](fw::Invocation& inv) { return api_startup_error(inv.app(), inv.cmd); });
    // The return type is written out because the body returns a std::unexpected in one place and
    // the function's result in another, and a deduced type would have to be the same for both.
    table.main_thread("persist_startup_theme_hint",
                      [](fw::Invocation& inv) -> fw::Result<fw::Json> {
                          auto theme = fw::args::string(inv.args, inv.cmd, "theme");
                          if (!theme)
                              return std::unexpected(theme.error());
                          return persist_startup_theme_hint(inv.app(), *theme);
                      });
    table.main_thread("library_sync_fs_scope", [](fw::Invocation& inv) -> fw::Result<fw::Json> {
        auto path = fw::args::string(inv.args, inv.cmd, "path");
        if (!path)
            return std::unexpected(path.error());
        return library_sync_fs_scope(inv.app(), *path);
    });
    // Async: the window system applies the resize later, and the answer waits for it.
    table.async("notebook_adjust_width_by", [](fw::Invocation inv) {
        auto delta = fw::args::i32(inv.args, inv.cmd, "deltaLogical");
        if (!delta) {
            // Returning here leaves the lambda at once, so the invocation is answered one time: by
            // a refused argument, a failed resize or the resolve at the end.
            return inv.responder.reject(delta.error());
        }
        auto adjusted = notebook_adjust_width_by(inv.window, *delta);
        if (!adjusted) {
            return inv.responder.reject(adjusted.error());
        }
        inv.responder.resolve(width_adjust_json(*adjusted));
    });
    // The window comes from the invocation and not from an argument, so a page can hold or release
    // only the window it calls from.
    table.main_thread("notebook_hold_close", [](fw::Invocation& inv) -> fw::Result<fw::Json> {
        auto held = fw::args::boolean(inv.args, inv.cmd, "held");
        if (!held)
            return std::unexpected(held.error());
        return notebook_hold_close(inv.app(), inv.window, *held);
    });
    table.main_thread("focus_main_window",
                      [](fw::Invocation& inv) { return focus_main_window(inv.app()); });
    table.main_thread("primary_mouse_down", [](fw::Invocation& inv) -> fw::Result<fw::Json> {
        return primary_mouse_down(inv.app());
    });

    // ── the download watch: the page's own notifications (the update notice) ──
    // Answered once the notification service has: the main thread does not wait for it.
    table.main_thread_deferred("send_download_watch_notification", [](fw::Invocation inv) {
        // There is no result to return here, so each refusal goes through the responder. With a
        // good title and a refused body, the page gets the body's error, `path` is not read and no
        // notification is shown.
        auto title = fw::args::string(inv.args, inv.cmd, "title");
        if (!title)
            return inv.responder.reject(title.error());
        auto body = fw::args::string(inv.args, inv.cmd, "body");
        if (!body)
            return inv.responder.reject(body.error());
        auto path = fw::args::string(inv.args, inv.cmd, "path");
        if (!path)
            return inv.responder.reject(path.error());
        // The answer may come after this routine has returned, so the responder moves into shared
        // ownership with the callback, and copies of the callback refer to the same one. From here
        // on inv.responder is moved from, while the rest of `inv` is still usable.
        auto responder = std::make_shared<fw::Responder>(std::move(inv.responder));
        download_watch_notify::show_download_toast_async(
            inv.app(), *title, *body, *path, &bring_forward, [responder](fw::Status shown) {
                if (!shown)
                    return responder->reject(shown.error());
                responder->resolve(fw::Json(nullptr));
            });
    });

    // ── the main window's drag and its diagnostics ──
    table.main_thread("main_window_set_custom_drag",
                      [](fw::Invocation& inv) -> fw::Result<fw::Json> {
                          auto enabled = fw::args::boolean(inv.args, inv.cmd, "enabled");
                          if (!enabled)
                              return std::unexpected(enabled.error());
                          return main_window_drag::main_window_set_custom_drag(inv.app(), *enabled);
                      });
    // No outcome is passed on: the page is answered null once the cancel has returned.
    table.main_thread("main_window_drag_cancel", [](fw::Invocation&) -> fw::Result<fw::Json> {
        main_window_drag::main_window_drag_cancel();
        return fw::Json(nullptr);
    });
    table.main_thread("main_window_follow_drag", [](fw::Invocation& inv) {
        return main_window_drag::main_window_follow_drag(inv.window);
    });
    table.main_thread("debug_mouse_capture", [](fw::Invocation& inv) -> fw::Result<fw::Json> {
        // Two layers: the result carries a refusal, and the optional inside is empty when the page
        // left `release` out. In that case value_or below gives false; with `release` true the
        // dump gets true.
        auto release = fw::args::optional_boolean(inv.args, inv.cmd, "release");
        if (!release)
            return std::unexpected(release.error());
        return debug_capture::serialize_report(debug_capture::dump_mouse_capture(
            inv.app().platform(), "invoke", release->value_or(false), false));
    });
    table.main_thread("debug_focus_probe", [](fw::Invocation& inv) -> fw::Result<fw::Json> {
        auto phase = fw::args::string(inv.args, inv.cmd, "phase");
        if (!phase)
            return std::unexpected(phase.error());
        auto detail = fw::args::string(inv.args, inv.cmd, "detail");
        if (!detail)
            return std::unexpected(detail.error());
        debug_capture::debug_focus_probe(*phase, *detail);
        return fw::Json(nullptr);
    });

    // ── screen snipping: the window work runs on the main thread, these tasks hop there ──
    table.async("snip_overlay_start", [](fw::Invocation inv) {
        // The arguments are passed on unread, and whatever result comes back, value or error,
        // becomes the answer.
        inv.responder.answer(snip_overlay::snip_overlay_start(inv.app(), inv.args, inv.window));
    });
    table.async("snip_overlay_cancel", [](fw::Invocation inv) {
        inv.responder.answer(snip_overlay::snip_overlay_cancel(inv.app()));
    });
    table.async("snip_pin_show", [](fw::Invocation inv) {
        inv.responder.answer(snip_pin::snip_pin_show(inv.app(), inv.args));
    });
    table.async("snip_pin_close_all", [](fw::Invocation inv) {
        inv.responder.answer(snip_pin::snip_pin_close_all(inv.app()));
    });
    table.async("snip_pin_set_hidden_for_capture", [](fw::Invocation inv) {
        inv.responder.answer(snip_pin::snip_pin_set_hidden_for_capture(inv.app(), inv.args));
    });

    return table;
}

}  // namespace

const CommandTable& host_commands() {
    // Built on the first call and kept until the program ends; the language runs this
    // initialisation once even when several threads arrive together. The table is const from then
    // on, so lookups need no lock.
    static const CommandTable table = make_host_commands();
    return table;
}

}  // namespace lirn::lib
