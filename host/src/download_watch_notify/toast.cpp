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

void on_download_toast_activated(const fw::App& app, const std::string& target,
                                 const BringForward& bring_forward) {
    if (auto main = app.get_webview_window("main"); main && bring_forward)
        bring_forward(*main);
    (void)app.emit(kActivateEvent, fw::Json(target));
}

// Main thread: hands the notification to the notification plugin, whose action handler calls back
// on a click.
fw::Result<std::uint32_t> raise_on_main(const fw::App& app, plat::NotificationSpec spec,
                                        const BringForward& bring_forward) {
    auto* plugin = app.plugin_as<fw::plugins::NotificationPlugin>("notification");
    if (plugin == nullptr)
        return std::unexpected(std::string("the notification plugin is not installed"));
    return plugin->show(std::move(spec), [app, bring_forward](const std::string&) {
        handle_toast_activation(app, bring_forward);
    });
}

fw::Result<std::uint32_t> raise(const fw::App& app, plat::NotificationSpec spec,
                                const BringForward& bring_forward) {
    if (app.is_main_thread())
        return raise_on_main(app, std::move(spec), bring_forward);
    auto [sender, receiver] = fw::oneshot<fw::Result<std::uint32_t>>();
    struct Work {
        fw::OneshotSender<fw::Result<std::uint32_t>> sender;
        plat::NotificationSpec spec;
    };
    auto work = std::make_shared<Work>(Work{std::move(sender), std::move(spec)});
    auto queued = app.run_on_main_thread([work, app, bring_forward] {
        (void)work->sender.send(raise_on_main(app, std::move(work->spec), bring_forward));
    });
    work.reset();
    if (!queued)
        return std::unexpected(queued.error());
    auto outcome = receiver.recv();
    if (!outcome)
        return std::unexpected(std::string("the main thread did not raise the notification"));
    return std::move(*outcome);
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

fw::Status show_download_toast(const fw::App& app, const std::string& title,
                               const std::string& body, const std::string& target,
                               const BringForward& bring_forward) {
    store_last_toast_target(target);
    const auto icon = toast_icon_path(app);
    auto first =
        raise(app, toast_spec(app, title, body, icon ? icon->string() : ""), bring_forward);
    if (first)
        return {};
    fw::log::warn(kLogTarget, "download-watch toast with icon failed, retry plain: {}",
                  first.error());
    auto second = raise(app, toast_spec(app, title, body, ""), bring_forward);
    if (!second)
        return std::unexpected(second.error());
    return {};
}

void handle_toast_activation(const fw::App& app, const BringForward& bring_forward) {
    std::string target = take_last_toast_target();
    (void)app.run_on_main_thread([app, target = std::move(target), bring_forward] {
        on_download_toast_activated(app, target, bring_forward);
    });
}

}  // namespace lirn::download_watch_notify
