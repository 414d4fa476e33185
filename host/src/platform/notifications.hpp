// Desktop notifications with actions (org.freedesktop.Notifications on Linux).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.hpp"

namespace plat {

struct NotificationSpec {
    std::string app_name;
    std::string title;
    std::string body;
    std::string icon;           // a file path or an icon name; may be empty
    std::string desktop_entry;  // the program's .desktop file name without ".desktop"; may be empty
    // (key, label) pairs. The key "default" is the click on the notification itself.
    std::vector<std::pair<std::string, std::string>> actions;
};

class Notifications {
  public:
    using ActionHandler = std::function<void(std::uint32_t id, std::string action_key)>;
    using ClosedHandler = std::function<void(std::uint32_t id)>;
    // The service's id for a raised notification, or why it was not raised.
    using ShowDone = std::function<void(Result<std::uint32_t> id)>;

    virtual ~Notifications() = default;
    // Main thread only. The handler runs on the main thread when the user picks an action of a
    // notification this process raised.
    virtual void set_action_handler(ActionHandler handler) = 0;
    // Main thread only. The handler runs on the main thread when a notification this process
    // raised is gone (expired, dismissed or closed after an action); no action follows.
    virtual void set_closed_handler(ClosedHandler handler) = 0;
    // Main thread only. Asks the notification service to raise a notification and returns at
    // once: a service that is slow or never answers must not hold the main thread. `done` runs
    // later on the main thread, exactly once, with the service's id or the failure (a service
    // that does not answer within a few seconds fails with a time-out).
    virtual void show(const NotificationSpec& spec, ShowDone done) = 0;
};

}  // namespace plat
