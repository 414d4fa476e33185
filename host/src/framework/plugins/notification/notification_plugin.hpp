// The notification plugin: desktop notifications with actions, for pages and for host code.
//
//   notification:notify / notification:show { options: { id?, title, body?, icon?, actionTypeId?,
//       extra? } } → null
//   notification:register_action_types { types: [{ id, actions: [{ id, title }] }] } → null
//   notification:is_permission_granted → true; request_permission, permission_state,
//       check_permissions → "granted"
//   event lirn://notification-action { actionId, actionTypeId, id, extra } to the window `main`
//       when the user picks an action ("default" is the click on the notification itself).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/plugin.hpp"
#include "platform/notifications.hpp"

namespace fw::plugins {

inline constexpr std::string_view kNotificationActionEvent = "lirn://notification-action";
inline constexpr std::string_view kDefaultAction = "default";

class NotificationPlugin final : public Plugin {
  public:
    using OnAction = std::function<void(const std::string& action_key)>;

    ~NotificationPlugin() override;
    std::string_view name() const override { return "notification"; }
    Status init(App& app) override;
    bool has_command(std::string_view command) const override;
    void handle(Invocation inv) override;

    // Host code: asks for a notification without waiting for the notification service; `shown`
    // runs later on the main thread with its id or the failure. `on_action` runs on the main
    // thread when the user picks one of its actions (or clicks it: "default"). Main thread only.
    using OnShown = std::function<void(Result<std::uint32_t> id)>;
    void show(plat::NotificationSpec spec, OnAction on_action, OnShown shown);

  private:
    struct PageNotification {
        std::optional<std::int64_t> page_id;
        std::optional<std::string> action_type;
        Json extra;
    };

    // Reads the options of a page's notification; the spec and how its actions reach the page.
    Result<std::pair<plat::NotificationSpec, OnAction>> page_notification(const Json& options,
                                                                          std::string_view cmd);
    // Raises the page's notifications one after the other and answers once all are raised (or
    // the first has failed).
    void notify_all(std::vector<Json> options, std::string cmd, Responder responder);
    Result<Json> register_action_types(const Invocation& inv);
    void on_action(std::uint32_t id, const std::string& key);

    App app_;
    plat::Notifications* area_ = nullptr;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> action_types_;
    std::map<std::uint32_t, OnAction> handlers_;
    // Answers of the notification service that come after the plugin has gone find it expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<Plugin> make_notification_plugin();

}  // namespace fw::plugins
