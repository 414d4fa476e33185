#pragma once
// Desktop notifications of the download watch and the way a click on one comes back: the host
// remembers the target of the newest notification (one slot for all); a click brings the main
// window forward and sends every window "download-watch-notification-activate" with that target.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/webview_window.hpp"
#include "platform/notifications.hpp"

namespace lirn::download_watch_notify {

// Puts a window in front of the user; its outcome is not looked at.
using BringForward = std::function<void(const fw::WebviewWindow&)>;

// The slot of the newest notification's target. Thread-safe; never destroyed.
void store_last_toast_target(std::string target);
// Takes the target out, leaving the slot empty; "" when it was empty.
std::string take_last_toast_target();

// The notification as the platform raises it; `icon` may be empty.
plat::NotificationSpec toast_spec(const fw::App& app, const std::string& title,
                                  const std::string& body, const std::string& icon);

// What becomes of a notification: raised, or the error of its last try.
using ToastDone = std::function<void(fw::Status shown)>;

// Main thread: asks for a notification without waiting for the notification service. Remembers
// `target` first; when the notification with its icon fails, one plain try follows, and `done`
// (later, on the main thread) gets its outcome.
void show_download_toast_async(const fw::App& app, const std::string& title,
                               const std::string& body, const std::string& target,
                               const BringForward& bring_forward, ToastDone done);

// The same from a thread other than the main one, waiting there for the outcome.
fw::Status show_download_toast(const fw::App& app, const std::string& title,
                               const std::string& body, const std::string& target,
                               const BringForward& bring_forward);

// A click on one of our notifications (main thread): takes the remembered target, brings the main
// window forward when there is one and emits the activation event with the target.
void handle_toast_activation(const fw::App& app, const BringForward& bring_forward);

}  // namespace lirn::download_watch_notify
