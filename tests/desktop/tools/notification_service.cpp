// A notification service for tests: owns org.freedesktop.Notifications on the session bus it is
// given, writes every Notify call as one JSON line to $LIRN_TEST_NOTIFY_LOG, and emits
// ActionInvoked when told to through its control interface:
//
//   gdbus call --session --dest org.freedesktop.Notifications
//     --object-path /org/freedesktop/Notifications
//     --method org.lirn.TestControl.InvokeAction <id> <action key>
//
// It prints "ready" on standard output once it owns the name. With LIRN_TEST_NOTIFY_SILENT=1 it
// is a service that hangs: it records each Notify call and never answers it.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// GDBus checks each call against this XML before on_call runs, so the argument types here must
// agree with the format strings used there.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="org.lirn.TestControl">
    <method name="InvokeAction"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)XML";

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The id of the next Notify call. Only on_call touches it, and GDBus runs that on the main loop's
// thread, so it needs no lock.
guint32 next_id = 1;

// Opens and closes the log for each record, so the line is written out before the caller gets its
// reply. Line breaks inside texts are escaped by dump(), which keeps one record to one line.
// Without the variable nothing is recorded.
void record(const nlohmann::json& line) {
    const char* file = std::getenv("LIRN_TEST_NOTIFY_LOG");
    if (file == nullptr)
        return;
    std::ofstream out(file, std::ios::app);
    out << line.dump() << "\n";
}

// Serves both interfaces. Returning a value hands the invocation back to GDBus, so each path does
// that exactly once, except a silent Notify.
void on_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar* interface,
             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer) {
    const std::string name(method);
    if (std::string(interface) == "org.lirn.TestControl" && name == "InvokeAction") {
        guint32 id = 0;
        const gchar* key = nullptr;
        // The id is not compared with those handed out, so a test may invoke an action on any
        // number. `key` is borrowed from `parameters` and needs no freeing.
        g_variant_get(parameters, "(u&s)", &id, &key);
        g_dbus_connection_emit_signal(connection, nullptr, kPath, kInterface, "ActionInvoked",
                                      g_variant_new("(us)", id, key), nullptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    if (name == "Notify") {
        const gchar *app, *icon, *summary, *body;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        // The "&s" texts are borrowed from `parameters`, but "as" allocates an iterator and
        // "@a{sv}" takes a reference, so those two are released below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                      &actions, &hints, &timeout);
        nlohmann::json line = {{"id", next_id},
                               {"at", g_get_real_time() / 1000},
                               {"app", app},
                               {"icon", icon},
                               {"summary", summary},
                               {"body", body},
                               {"actions", nlohmann::json::array()}};
        const gchar* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action))
            line["actions"].push_back(action);
        g_variant_iter_free(actions);
        const gchar* entry = nullptr;
        // Fails when the hint is absent or not a string, and the field is then left out. `entry`
        // points into the hints, so it must be copied into the line before the unref.
        if (g_variant_lookup(hints, "desktop-entry", "&s", &entry))
            line["desktopEntry"] = entry;
        g_variant_unref(hints);
        // Recorded before the silent check, so a call that is never answered still shows up in the
        // log.
        record(line);
        if (const char* silent = std::getenv("LIRN_TEST_NOTIFY_SILENT");
            silent != nullptr && std::string(silent) == "1") {
            // The invocation is ours and stays unanswered: the caller waits for its own time-out.
            ++next_id;
            return;
        }
        // The increment comes after the value is taken, so the reply carries the same id as the
        // log line: the first call logs 1, returns 1 and leaves 2.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
        return;
    }
    if (name == "GetCapabilities") {
        // "^as" reads up to the closing nullptr and copies the texts, so a local array is enough.
        const gchar* caps[] = {"actions", "body", "body-markup", nullptr};
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(^as)", const_cast<gchar**>(caps)));
        return;
    }
    if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "lirn-test", "lirn", "1", "1.2"));
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);  // CloseNotification
}

// The null entries are the property getter and setter; neither interface declares properties.
const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {nullptr}};

// Handed to the bus callbacks as a pointer to main's local variable, which outlives them because
// they run only inside g_main_loop_run.
struct Service {
    GDBusNodeInfo* node;
    GMainLoop* loop;
};

// GDBus calls this once connected but before it asks for the name, so both interfaces are in place
// at kPath by the time on_name prints "ready".
void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
    GDBusNodeInfo* node = static_cast<Service*>(data)->node;
    for (GDBusInterfaceInfo** i = node->interfaces; *i != nullptr; ++i) {
        g_dbus_connection_register_object(connection, kPath, *i, &kVTable, nullptr, nullptr,
                                          nullptr);
    }
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::puts("ready");
    // Standard output is buffered when it is a pipe; without the flush a test waiting for "ready"
    // would not see it.
    std::fflush(stdout);
}

// Runs when the bus cannot be reached, when another program already owns the name, or when the
// name is lost later.
void on_lost(GDBusConnection*, const gchar*, gpointer data) {
    std::fputs("lirn-test-notification-service: could not own the name\n", stderr);
    g_main_loop_quit(static_cast<Service*>(data)->loop);
}

}  // namespace

int main() {
    Service service{g_dbus_node_info_new_for_xml(kIntrospection, nullptr),
                    g_main_loop_new(nullptr, FALSE)};
    g_bus_own_name(G_BUS_TYPE_SESSION, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                   on_lost, &service, nullptr);
    g_main_loop_run(service.loop);
    // Only on_lost ends the loop, so getting here means failure; a normal run lasts until the
    // process is killed.
    return 1;
}
