// Notifications over GDBus: Notify on org.freedesktop.Notifications, ActionInvoked back. Every call
// to the bus is asynchronous: the main thread never waits for the service, which may be slow, hung
// or missing (a call it never answers fails after kCallTimeoutMs).
#include "platform/notifications.hpp"

#include <gio/gio.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/notification_markup.hpp"
#include "platform/platform.hpp"

namespace plat::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

// Takes ownership of the error: the message is copied before the error is freed, so the caller
// must not use the pointer afterwards. A null error gives the fallback text.
std::string take_error(GError* error, const char* fallback) {
    std::string text = error ? error->message : fallback;
    if (error)
        g_error_free(error);
    return text;
}

// Everything the bus's replies and signals reach. It outlives the Notifications object while a
// call is under way: each call holds a weak reference, so a reply arriving after the platform has
// gone finds nothing and touches nothing.
struct Core {
    GDBusConnection* connection = nullptr;
    // Shared by the bus lookup and the method calls, so one cancel in the destructor ends whatever
    // is still pending.
    GCancellable* cancellable = g_cancellable_new();
    guint subscription = 0;
    guint closed_subscription = 0;
    // Connecting: the bus, then the service's capabilities. Notifications asked for meanwhile wait.
    bool connecting = false;
    // Set once the capabilities call has ended, even if it failed. From then on show() sends
    // directly and bypasses the queue.
    bool ready = false;
    bool body_markup = false;
    std::deque<std::pair<NotificationSpec, Notifications::ShowDone>> waiting;
    Notifications::ActionHandler handler;
    Notifications::ClosedHandler closed_handler;
    // Ids the service returned for our own Notify calls. An id enters on the reply and leaves on
    // NotificationClosed; both signal handlers use the set to ignore other programs'
    // notifications.
    std::set<std::uint32_t> ours;

    // Both subscriptions hold a raw pointer to this object, so they must be removed before it
    // goes. Zero means that subscription was not made, as when the bus was never reached.
    ~Core() {
        g_cancellable_cancel(cancellable);
        if (connection != nullptr) {
            if (subscription != 0)
                g_dbus_connection_signal_unsubscribe(connection, subscription);
            if (closed_subscription != 0)
                g_dbus_connection_signal_unsubscribe(connection, closed_subscription);
            g_object_unref(connection);
        }
        g_object_unref(cancellable);
    }
};

// What one asynchronous call carries to its reply.
struct Call {
    std::weak_ptr<Core> core;
    Notifications::ShowDone done;
};

void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer core_ptr) {
    auto* core = static_cast<Core*>(core_ptr);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
        return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Erasing doubles as the ownership test: an id that is not ours, or was already closed, erases
    // nothing and stops here. The id is forgotten even when no handler is set.
    if (core->ours.erase(id) == 0 || !core->closed_handler)
        return;
    core->closed_handler(id);
}

void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer core_ptr) {
    auto* core = static_cast<Core*>(core_ptr);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const gchar* key = nullptr;
    // The "&s" form borrows the string from the parameters instead of copying it, so the key must
    // not be freed and is valid just for this callback.
    g_variant_get(parameters, "(u&s)", &id, &key);
    // Only our own notifications: the signal reaches every client of the service.
    if (!core->ours.contains(id) || !core->handler)
        return;
    core->handler(id, key ? key : "");
}

// Turns the service's reply into the caller's result. If the core has gone, the reply or error is
// freed and done is not called, so callers cannot count on an answer after shutdown.
void on_notify_reply(GObject* source, GAsyncResult* result, gpointer call_ptr) {
    std::unique_ptr<Call> call(static_cast<Call*>(call_ptr));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    auto core = call->core.lock();
    if (!core) {
        if (reply != nullptr)
            g_variant_unref(reply);
        if (error != nullptr)
            g_error_free(error);
        return;
    }
    if (reply == nullptr) {
        call->done(std::unexpected(take_error(error, "Notify failed")));
        return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // The id is recorded before done runs, so a later action or close signal for it is recognised.
    core->ours.insert(id);
    call->done(id);
}

void send_notify(const std::shared_ptr<Core>& core, const NotificationSpec& spec,
                 Notifications::ShowDone done) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The protocol wants one flat string list with keys and labels alternating: two actions become
    // four strings, in the order key, label, key, label.
    for (const auto& [key, label] : spec.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!spec.desktop_entry.empty()) {
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(spec.desktop_entry.c_str()));
    }
    // A server that reads the body as markup gets it escaped, so the text shows as written.
    const std::string body = core->body_markup ? escape_notification_markup(spec.body) : spec.body;
    // The 0 asks for a new notification rather than replacing one, and the -1 leaves the display
    // time to the service. Building the tuple consumes both builders and copies the strings, so
    // spec and body need not outlive this function.
    g_dbus_connection_call(
        core->connection, kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", spec.app_name.c_str(), 0u, spec.icon.c_str(),
                      spec.title.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, core->cancellable,
        &on_notify_reply, new Call{core, std::move(done)});
}

// The connection is ready (or failed): the notifications that waited for it go out (or fail).
void flush_waiting(const std::shared_ptr<Core>& core, const std::optional<std::string>& failure) {
    // The queue is emptied before any callback runs. A done callback that calls show() then adds
    // to a fresh queue instead of changing the one being walked.
    auto waiting = std::exchange(core->waiting, {});
    for (auto& [spec, done] : waiting) {
        if (failure)
            done(std::unexpected(*failure));
        else
            send_notify(core, spec, std::move(done));
    }
}

struct Connecting {
    std::weak_ptr<Core> core;
};

// Second and last step of connecting. A failed or timed-out call is not an error here: markup
// stays false, and the waiting notifications are still sent.
void on_capabilities(GObject* source, GAsyncResult* result, gpointer connecting_ptr) {
    std::unique_ptr<Connecting> connecting(static_cast<Connecting*>(connecting_ptr));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    auto core = connecting->core.lock();
    bool markup = false;
    if (reply != nullptr) {
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(as)", &iter);
        const gchar* capability = nullptr;
        // Each string is borrowed from the reply, so the reply is released after the loop has
        // finished.
        while (g_variant_iter_next(iter, "&s", &capability)) {
            if (g_strcmp0(capability, "body-markup") == 0)
                markup = true;
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
    }
    if (!core)
        return;
    // A service that does not tell its capabilities gets plain text.
    core->body_markup = markup;
    // The state changes before the flush, so a show() made from within it sends at once instead of
    // queueing again.
    core->connecting = false;
    core->ready = true;
    flush_waiting(core, std::nullopt);
}

// First step of connecting. On success it subscribes to the signals and asks for the capabilities;
// connecting stays true and the queue keeps filling until on_capabilities answers.
void on_bus(GObject*, GAsyncResult* result, gpointer connecting_ptr) {
    std::unique_ptr<Connecting> connecting(static_cast<Connecting*>(connecting_ptr));
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    auto core = connecting->core.lock();
    if (!core) {
        if (connection != nullptr)
            g_object_unref(connection);
        if (error != nullptr)
            g_error_free(error);
        return;
    }
    if (connection == nullptr) {
        // The next notification tries again.
        core->connecting = false;
        // connecting is already false here, so a done callback that calls show() again starts a
        // new attempt.
        flush_waiting(core, "no session bus: " + take_error(error, "unknown error"));
        return;
    }
    // The core takes over the reference returned by g_bus_get_finish and releases it in its
    // destructor.
    core->connection = connection;
    core->subscription = g_dbus_connection_signal_subscribe(
        connection, kService, kService, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &on_action, core.get(), nullptr);
    core->closed_subscription = g_dbus_connection_signal_subscribe(
        connection, kService, kService, "NotificationClosed", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &on_closed, core.get(), nullptr);
    g_dbus_connection_call(connection, kService, kPath, kService, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           core->cancellable, &on_capabilities, new Connecting{core});
}

class Notifications final : public plat::Notifications {
  public:
    explicit Notifications(Platform&) {}

    void set_action_handler(ActionHandler handler) override { core_->handler = std::move(handler); }
    void set_closed_handler(ClosedHandler handler) override {
        core_->closed_handler = std::move(handler);
    }

    // The first call starts the connection, calls made while it is under way just queue, and calls
    // made once it is ready send directly. The spec is copied into the queue, so the caller may
    // drop its own. The result arrives through done.
    void show(const NotificationSpec& spec, ShowDone done) override {
        if (core_->ready) {
            send_notify(core_, spec, std::move(done));
            return;
        }
        core_->waiting.emplace_back(spec, std::move(done));
        if (core_->connecting)
            return;
        core_->connecting = true;
        g_bus_get(G_BUS_TYPE_SESSION, core_->cancellable, &on_bus, new Connecting{core_});
    }

  private:
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace

std::unique_ptr<plat::Notifications> make_notifications(Platform& platform) {
    return std::make_unique<Notifications>(platform);
}

}  // namespace plat::gtk
