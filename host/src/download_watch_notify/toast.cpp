/*
 * Raises desktop notifications through the notification plugin and turns a click into an event for
 * the pages. The two show functions store the target in one shared slot and then go through
 * raise_toast, which falls back to a notification without an icon. The waiting one queues that
 * work to the main thread and blocks on a oneshot channel until the outcome arrives. A click
 * empties the slot, so it reports the target stored last, whichever notification was clicked.
 */
#include "download_watch_notify/toast.hpp"

#include <mutex>

#include "download_watch_notify/constants.hpp"
#include "download_watch_notify/identity.hpp"
#include "framework/log.hpp"
#include "framework/oneshot.hpp"
#include "framework/plugins/notification/notification_plugin.hpp"

namespace lirn::download_watch_notify {
namespace {

struct TargetSlot {
    std::mutex mutex;
    std::optional<std::string> target;
};

TargetSlot& last_target() {
    static auto* slot = new TargetSlot();  // never destroyed: used by threads that never end
    return *slot;
}

// The event goes out even when there is no main window or no callback. The target may be empty:
// after one notification for "/dl/a.zip", a first click sends that path and a second click sends
// "".
void on_download_toast_activated(const fw::App& app, const std::string& target,
                                 const BringForward& bring_forward) {
    if (auto main = app.get_webview_window("main"); main && bring_forward)
        bring_forward(*main);
    (void)app.emit(kActivateEvent, fw::Json(target));
}

// Main thread: hands the notification to the notification plugin, whose action handler calls back
// on a click; `shown` gets the service's answer later.
void raise_on_main(const fw::App& app, plat::NotificationSpec spec,
                   const BringForward& bring_forward,
                   fw::plugins::NotificationPlugin::OnShown shown) {
    auto* plugin = app.plugin_as<fw::plugins::NotificationPlugin>("notification");
    // The lookup also gives null when a plugin of that name has another type. In this case `shown`
    // runs before this function returns.
    if (plugin == nullptr)
        return shown(std::unexpected(std::string("the notification plugin is not installed")));
    // The click handler ignores which action was chosen, so each one counts as a click. It holds
    // its own copies of the handle and the callback because it runs after this call has returned.
    plugin->show(
        std::move(spec),
        [app, bring_forward](const std::string&) { handle_toast_activation(app, bring_forward); },
        std::move(shown));
}

// Main thread: the notification with its icon, then, when that fails, once more without.
void raise_toast(const fw::App& app, const std::string& title, const std::string& body,
                 const std::optional<std::filesystem::path>& icon,
                 const BringForward& bring_forward, ToastDone done) {
    // The plain copy is built up front and travels with the callback. Without an icon the first
    // try already equals it, and a failure still leads to the second try.
    raise_on_main(app, toast_spec(app, title, body, icon ? icon->string() : ""), bring_forward,
                  [app, plain = toast_spec(app, title, body, ""), bring_forward,
                   done = std::move(done)](fw::Result<std::uint32_t> first) mutable {
                      // `done` is called once, either here or by the second try; `mutable` is what
                      // lets this callback move it and the plain copy onward.
                      if (first)
                          return done({});
                      fw::log::warn(kLogTarget,
                                    "download-watch toast with icon failed, retry plain: {}",
                                    first.error());
                      raise_on_main(app, std::move(plain), bring_forward,
                                    [done = std::move(done)](fw::Result<std::uint32_t> second) {
                                        // The caller gets the error of the second try; that of the
                                        // first is only in the log.
                                        if (!second)
                                            return done(std::unexpected(second.error()));
                                        done({});
                                    });
                  });
}

}  // namespace

void store_last_toast_target(std::string target) {
    auto& slot = last_target();
    std::lock_guard lock(slot.mutex);
    slot.target = std::move(target);
}

std::string take_last_toast_target() {
    auto& slot = last_target();
    std::lock_guard lock(slot.mutex);
    // Reading and clearing under one lock keeps two clicks from taking the same target. The
    // exchange leaves the optional empty, where a bare move would leave it holding a moved-from
    // string.
    return std::exchange(slot.target, std::nullopt).value_or("");
}

plat::NotificationSpec toast_spec(const fw::App& app, const std::string& title,
                                  const std::string& body, const std::string& icon) {
    plat::NotificationSpec spec;
    const auto& product = app.config().identity.product_name;
    spec.app_name = product.empty() ? "Lirn" : product;
    spec.desktop_entry = app.config().identity.identifier;
    spec.title = title;
    spec.body = body;
    spec.icon = icon;
    // The click on the notification itself; the label is what servers that draw it show.
    spec.actions.emplace_back(std::string(fw::plugins::kDefaultAction), "整理");
    return spec;
}

void show_download_toast_async(const fw::App& app, const std::string& title,
                               const std::string& body, const std::string& target,
                               const BringForward& bring_forward, ToastDone done) {
    // Stored before raising, so that even an immediate click finds it. It stays stored when the
    // notification fails.
    store_last_toast_target(target);
    raise_toast(app, title, body, toast_icon_path(app), bring_forward, std::move(done));
}

fw::Status show_download_toast(const fw::App& app, const std::string& title,
                               const std::string& body, const std::string& target,
                               const BringForward& bring_forward) {
    // Waiting here would block the very thread that has to run the queued task, so the outcome
    // could never arrive.
    if (app.is_main_thread())
        return std::unexpected(
            std::string("a notification is never waited for on the main thread"));
    store_last_toast_target(target);
    auto [sender, receiver] = fw::oneshot<fw::Status>();
    // Behind a shared pointer because std::function copies; a closure dropped unrun drops the
    // sender, which wakes the wait below.
    auto outcome = std::make_shared<fw::OneshotSender<fw::Status>>(std::move(sender));
    // The icon path is worked out on the calling thread, while the closure is built; the rest runs
    // on the main thread.
    auto queued = app.run_on_main_thread(
        [app, title, body, icon = toast_icon_path(app), bring_forward, outcome] {
            raise_toast(app, title, body, icon, bring_forward,
                        [outcome](fw::Status shown) { (void)outcome->send(std::move(shown)); });
        });
    // Gives up this function's own hold on the sender. Otherwise a task dropped unrun would leave
    // the sender alive here and the wait would never end.
    outcome.reset();
    if (!queued)
        return std::unexpected(queued.error());
    auto shown = receiver.recv();
    // Two layers: an error here means the sender vanished without answering, while the value
    // inside is the notification's own outcome.
    if (!shown)
        return std::unexpected(std::string("the main thread did not raise the notification"));
    return std::move(*shown);
}

void handle_toast_activation(const fw::App& app, const BringForward& bring_forward) {
    // Taken before queueing, so a notification shown before the task runs cannot swap in its
    // target. If the queue refuses the task, the target is gone.
    std::string target = take_last_toast_target();
    (void)app.run_on_main_thread([app, target = std::move(target), bring_forward] {
        on_download_toast_activated(app, target, bring_forward);
    });
}

}  // namespace lirn::download_watch_notify
