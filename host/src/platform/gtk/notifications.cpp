// Notifications over GDBus: Notify on org.freedesktop.Notifications, ActionInvoked back.
#include "platform/notifications.hpp"

#include <gio/gio.h>

#include <mutex>
#include <set>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/notification_markup.hpp"
#include "platform/platform.hpp"

namespace plat::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

std::string take_error(GError* error, const char* fallback) {
    std::string text = error ? error->message : fallback;
    if (error)
        g_error_free(error);
    return text;
}

class Notifications final : public plat::Notifications {
  public:
    explicit Notifications(Platform&) {}

    ~Notifications() override {
        if (connection_ != nullptr) {
            if (subscription_ != 0)
                g_dbus_connection_signal_unsubscribe(connection_, subscription_);
            if (closed_subscription_ != 0)
                g_dbus_connection_signal_unsubscribe(connection_, closed_subscription_);
            g_object_unref(connection_);
        }
    }

    void set_action_handler(ActionHandler handler) override { handler_ = std::move(handler); }
    void set_closed_handler(ClosedHandler handler) override {
        closed_handler_ = std::move(handler);
    }

    Result<std::uint32_t> show(const NotificationSpec& spec) override {
        if (auto connected = connect(); !connected) {
            return std::unexpected(connected.error());
        }
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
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
        const std::string body = body_markup_ ? escape_notification_markup(spec.body) : spec.body;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, kService, kPath, kService, "Notify",
            g_variant_new("(susssasa{sv}i)", spec.app_name.c_str(), 0u, spec.icon.c_str(),
                          spec.title.c_str(), body.c_str(), &actions, &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
        if (reply == nullptr) {
            return std::unexpected(take_error(error, "Notify failed"));
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        ours_.insert(id);
        return id;
    }

  private:
    Status connect() {
        if (connection_ != nullptr)
            return {};
        GError* error = nullptr;
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (connection_ == nullptr) {
            return std::unexpected("no session bus: " + take_error(error, "unknown error"));
        }
        subscription_ = g_dbus_connection_signal_subscribe(
            connection_, kService, kService, "ActionInvoked", kPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Notifications::on_action, this, nullptr);
        closed_subscription_ = g_dbus_connection_signal_subscribe(
            connection_, kService, kService, "NotificationClosed", kPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Notifications::on_closed, this, nullptr);
        body_markup_ = server_has_capability("body-markup");
        return {};
    }

    bool server_has_capability(const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, kService, kPath, kService, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (reply == nullptr)
            return false;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(as)", &iter);
        bool found = false;
        const gchar* capability = nullptr;
        while (g_variant_iter_next(iter, "&s", &capability)) {
            if (g_strcmp0(capability, name) == 0)
                found = true;
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return found;
    }

    static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self_ptr) {
        auto* self = static_cast<Notifications*>(self_ptr);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (self->ours_.erase(id) == 0 || !self->closed_handler_)
            return;
        self->closed_handler_(id);
    }

    static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self_ptr) {
        auto* self = static_cast<Notifications*>(self_ptr);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
            return;
        guint32 id = 0;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        // Only our own notifications: the signal reaches every client of the service.
        if (!self->ours_.contains(id) || !self->handler_)
            return;
        self->handler_(id, key ? key : "");
    }

    GDBusConnection* connection_ = nullptr;
    guint subscription_ = 0;
    guint closed_subscription_ = 0;
    ActionHandler handler_;
    ClosedHandler closed_handler_;
    std::set<std::uint32_t> ours_;
    bool body_markup_ = false;
};

}  // namespace

std::unique_ptr<plat::Notifications> make_notifications(Platform& platform) {
    return std::make_unique<Notifications>(platform);
}

}  // namespace plat::gtk
