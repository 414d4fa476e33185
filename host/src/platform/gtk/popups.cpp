// Popup windows the host draws itself: a GtkWindow with an RGBA visual painted from the frame it
// was given (premultiplied BGRA is cairo's ARGB32 on this byte order). GTK signals become the
// numbered messages of the window procedure. Without a compositor the transparent parts show as
// black: X has nothing to blend them with.
#include "platform/popups.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/server_frame.hpp"

namespace plat::gtk {
namespace {

// State of one window, shared by the map and by the handlers currently working on it. Bounds are
// in physical pixels, while GTK works in units divided by the scale, so code crossing that border
// has to convert.
struct Popup {
    WindowId id = 0;
    PopupSpec spec;
    PopupProc proc;
    GtkWidget* window = nullptr;
    // The content: held by the X server when it takes frames so, else the frame itself.
    std::unique_ptr<ServerFrame> server;
    // Once set, set_content stops trying the server and keeps drawing from pixels for the rest of
    // this window's life.
    bool server_refused = false;
    // Backing memory of surface, which points into it without owning it. The surface must be
    // released before this buffer is freed or handed out.
    std::vector<std::uint8_t> pixels;
    cairo_surface_t* surface = nullptr;
    Rect bounds;
    CursorShape cursor = CursorShape::arrow;
    bool destroying = false;
    bool grabbed = false;
    // Failed grabs since the window was last mapped; grab() stops retrying when this passes 50.
    int grab_attempts = 0;
    std::map<std::uint64_t, guint> timers;               // timer id → GLib source
    // Tells a timer's current setting from an earlier one with the same id. A missing entry means
    // the timer was killed.
    std::map<std::uint64_t, std::uint64_t> generations;  // timer id → generation
    // Command of the menu item activated last, or 0 when the menu closed without a choice.
    std::uint32_t menu_choice = 0;
    bool menu_open = false;
    std::optional<bool> reported_active;  // the activation last told to the procedure
};

// Never below 1, because callers divide by it.
int scale_of(GtkWidget* w) {
    return std::max(1, gtk_widget_get_scale_factor(w));
}

// Maps a GDK key symbol to the key code sent with kKeyDown. Lower and upper case give the same
// code, so both a and A yield 65, and F5 yields 0x70 + 4 = 0x74. Symbols not listed, keypad digits
// among them, yield 0.
int virtual_key(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return 'A' + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return 'A' + static_cast<int>(keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return '0' + static_cast<int>(keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_Escape:
            return 0x1B;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            return 0x0D;
        case GDK_KEY_space:
            return 0x20;
        case GDK_KEY_Tab:
            return 0x09;
        case GDK_KEY_BackSpace:
            return 0x08;
        case GDK_KEY_Delete:
            return 0x2E;
        case GDK_KEY_Left:
            return 0x25;
        case GDK_KEY_Up:
            return 0x26;
        case GDK_KEY_Right:
            return 0x27;
        case GDK_KEY_Down:
            return 0x28;
        default:
            return 0;
    }
}

}  // namespace

// Owns the popup windows by id and links GTK to each window's procedure. A signal handler finds
// its popup through data stored on the widget, then calls deliver(). The procedure may destroy its
// own window during that call, so code that goes on afterwards looks the popup up again or holds a
// shared pointer.
class Popups final : public plat::Popups {
  public:
    explicit Popups(Platform& platform) : platform_(platform) {}
    ~Popups() override {
        // Windows still open when the platform goes: destroy them without calling back.
        for (auto& [id, p] : popups_) {
            p->destroying = true;
            p->proc = nullptr;
            release(*p);
        }
    }

    // Builds and realizes the window but does not show it. Once it returns, the native window
    // exists, so content, cursor and coordinate calls work before the first show().
    Result<WindowId> create(const PopupSpec& spec, PopupProc proc) override {
        auto p = std::make_shared<Popup>();
        p->id = next_id_++;
        p->spec = spec;
        p->proc = std::move(proc);
        p->bounds = spec.bounds;
        p->cursor = spec.cursor;
        const bool overlay = spec.kind == PopupKind::overlay;
        // An overlay is a GTK popup window, which the window manager does not manage, so it gets
        // its input through grab(). A pin is an ordinary managed window, and the hints below keep
        // it above others and out of the taskbar.
        GtkWidget* w = gtk_window_new(overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        if (w == nullptr)
            return std::unexpected(std::string("gtk_window_new failed"));
        p->window = w;
        gtk_window_set_title(GTK_WINDOW(w), spec.title.c_str());
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(GTK_WINDOW(w), spec.class_name.c_str(), spec.class_name.c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
        gtk_widget_set_app_paintable(w, TRUE);
        // The visual has to be chosen before the window is realized, since it cannot be changed on
        // an existing native window.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w))) {
            gtk_widget_set_visual(w, rgba);
        }
        if (!overlay) {
            gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
            gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), TRUE);
            gtk_window_set_skip_pager_hint(GTK_WINDOW(w), TRUE);
            gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_UTILITY);
            gtk_window_set_focus_on_map(GTK_WINDOW(w), FALSE);
        }
        gtk_widget_add_events(w, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                     GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK |
                                     GDK_STRUCTURE_MASK);
        const int s = scale_of(w);
        gtk_window_move(GTK_WINDOW(w), spec.bounds.position.x / s, spec.bounds.position.y / s);
        // Integer division can reach 0 for tiny windows, such as 1 pixel at scale 2, and GTK needs
        // at least 1.
        gtk_window_set_default_size(GTK_WINDOW(w), std::max(1, spec.bounds.size.width / s),
                                    std::max(1, spec.bounds.size.height / s));
        gtk_window_resize(GTK_WINDOW(w), std::max(1, spec.bounds.size.width / s),
                          std::max(1, spec.bounds.size.height / s));

        // The id sits on the heap and is freed along with the widget's data. Handlers find the
        // popup through the id, so a late signal finds no entry instead of a dangling pointer.
        auto* key = new WindowId(p->id);
        g_object_set_data_full(G_OBJECT(w), "lirn-popups", this, nullptr);
        g_object_set_data_full(G_OBJECT(w), "lirn-popup-id", key,
                               [](gpointer k) { delete static_cast<WindowId*>(k); });
        g_signal_connect(w, "draw", G_CALLBACK(&Popups::on_draw), nullptr);
        g_signal_connect(w, "realize", G_CALLBACK(&Popups::on_realize), nullptr);
        g_signal_connect(w, "map-event", G_CALLBACK(&Popups::on_map), nullptr);
        g_signal_connect(w, "button-press-event", G_CALLBACK(&Popups::on_button), nullptr);
        g_signal_connect(w, "button-release-event", G_CALLBACK(&Popups::on_button), nullptr);
        g_signal_connect(w, "motion-notify-event", G_CALLBACK(&Popups::on_motion), nullptr);
        g_signal_connect(w, "scroll-event", G_CALLBACK(&Popups::on_scroll), nullptr);
        g_signal_connect(w, "key-press-event", G_CALLBACK(&Popups::on_key), nullptr);
        // The window's activation as GTK tracks it: a grab of its own context menu does not
        // count as losing it.
        g_signal_connect(w, "notify::is-active", G_CALLBACK(&Popups::on_active), nullptr);
        g_signal_connect(w, "delete-event", G_CALLBACK(&Popups::on_delete), nullptr);
        g_signal_connect(w, "destroy", G_CALLBACK(&Popups::on_destroyed), nullptr);
        // Must come before realizing: on_realize looks the popup up in this map to set its cursor,
        // and would find nothing otherwise.
        popups_[p->id] = p;
        gtk_widget_realize(w);
        if (!overlay) {
            // A pin is a window of its own, not a tool window of the program's other windows:
            // window managers keep those above every window of their group, which would leave a
            // question the main window asks for a pin hidden under it.
            if (GdkWindow* gw = gtk_widget_get_window(w))
                gdk_window_set_group(gw, gw);
        }
        return p->id;
    }

    // The procedure gets kDestroy while the window and its map entry still exist; finish() then
    // removes both. The flag is set first, so a nested destroy() from the procedure returns
    // success without a second message.
    Status destroy(WindowId id) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        if (p->destroying)
            return {};
        p->destroying = true;
        deliver(*p, {wm::kDestroy, 0, 0});
        finish(*p);
        return {};
    }

    bool exists(WindowId id) const override { return popups_.contains(id); }

    // Replaces the picture and moves the window in one step. The returned buffer is for reuse: the
    // same frame when the server took a copy, otherwise the buffer shown before, which is empty
    // the first time. The frame is taken by value, so on an error it is lost to the caller.
    Result<std::vector<std::uint8_t>> set_content(WindowId id, Rect bounds,
                                                  std::vector<std::uint8_t> frame) override {
        auto p = get(id);
        if (!p)
            return std::unexpected(missing(id).error());
        const int w = bounds.size.width, h = bounds.size.height;
        // Each pixel takes 4 bytes, so 100x50 needs at least 20000. The product is computed as
        // size_t so that large sizes do not overflow int; a longer buffer is accepted.
        if (w <= 0 || h <= 0 ||
            frame.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
            return std::unexpected(std::string("the frame does not fill the window"));
        }
        // The frame's rows are packed without padding, so cairo's required stride has to match
        // exactly. For a width it cannot handle, cairo returns -1, which fails here too.
        if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) != w * 4) {
            return std::unexpected(std::string("the frame is too wide"));
        }
        const int s = scale_of(p->window);
        if (!p->server && !p->server_refused)
            p->server = std::make_unique<ServerFrame>(p->window);
        if (p->server && p->server->upload(frame.data(), w, h)) {
            // The server holds the picture now: the frame goes back to the caller at once.
            cairo_surface_set_device_scale(p->server->surface(), s, s);
            place(*p, bounds);
            gtk_widget_queue_draw(p->window);
            return frame;
        }
        // A failed upload switches the window to local drawing for good. The server copy must go,
        // because on_draw prefers it and would keep showing the old picture.
        p->server.reset();
        p->server_refused = true;
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(frame.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return std::unexpected(std::string("cairo cannot use the frame"));
        }
        cairo_surface_set_device_scale(surface, s, s);
        // The old surface reads from the old buffer, so it is released before that buffer is moved
        // out to the caller.
        if (p->surface != nullptr)
            cairo_surface_destroy(p->surface);
        std::vector<std::uint8_t> previous = std::move(p->pixels);
        p->pixels = std::move(frame);  // the surface points into this buffer (moved, not copied)
        p->surface = surface;
        place(*p, bounds);
        gtk_widget_queue_draw(p->window);
        return previous;
    }

    // Moves and resizes without touching the content: the last frame stays as it is until
    // set_content() supplies another.
    Status set_bounds(WindowId id, Rect bounds) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        place(*p, bounds);
        return {};
    }

    // Changes just the stacking order; unlike bring_to_front(), it does not ask for focus.
    Status raise(WindowId id) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        if (GdkWindow* gw = gtk_widget_get_window(p->window))
            gdk_window_raise(gw);
        return {};
    }

    Status show(WindowId id, bool activate) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        // create() turned focus-on-map off for pins, so the wish must be set before the window is
        // mapped. Overlays take the keyboard by grab, which on_map starts.
        if (p->spec.kind == PopupKind::pin) {
            gtk_window_set_focus_on_map(GTK_WINDOW(p->window), activate);
        }
        gtk_widget_show(p->window);
        if (activate) {
            // The request carries a server timestamp because window managers may refuse activation
            // that looks older than the user's last input.
            gtk_window_present_with_time(GTK_WINDOW(p->window), server_time(p->window));
        }
        return {};
    }

    // Gives the input back before the window disappears, so the desktop is not left grabbed.
    // Timers keep running while hidden, and an overlay grabs again at its next map event.
    Status hide(WindowId id) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        ungrab(*p);
        gtk_widget_hide(p->window);
        return {};
    }

    Status bring_to_front(WindowId id) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        gtk_window_present_with_time(GTK_WINDOW(p->window), server_time(p->window));
        // Presenting does not give an unmanaged window the keyboard, so the overlay grabs it. This
        // does nothing if the grab is already held or the window is not mapped yet.
        if (p->spec.kind == PopupKind::overlay)
            grab(*p);
        return {};
    }

    Result<Point> client_to_screen(WindowId id, Point client) const override {
        auto p = get(id);
        if (!p)
            return std::unexpected("no popup window " + std::to_string(id));
        GdkWindow* gw = gtk_widget_get_window(p->window);
        if (gw == nullptr)
            return std::unexpected(std::string("the window is not realized"));
        // The origin comes in GDK units and the client point in physical pixels, so just the
        // origin is scaled: origin 100 at scale 2 with client 15 gives 215.
        int x = 0, y = 0;
        gdk_window_get_origin(gw, &x, &y);
        const int s = scale_of(p->window);
        return Point{x * s + client.x, y * s + client.y};
    }

    Status set_cursor(WindowId id, CursorShape shape) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        if (p->cursor == shape)
            return {};
        // Stored even when there is no native window yet; on_realize applies it later.
        p->cursor = shape;
        apply_cursor(*p);
        return {};
    }

    // Starts a repeating timer; an existing one with the same id is replaced. It ticks on the main
    // loop and sends kTimer until it is killed or its window goes.
    Status set_timer(WindowId id, std::uint64_t timer_id,
                     std::chrono::milliseconds interval) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        kill_timer(id, timer_id);
        // The counter is shared by all windows and timers, so a restarted timer gets a number no
        // earlier tick carries.
        const std::uint64_t generation = ++generation_;
        p->generations[timer_id] = generation;
        struct Tick {
            Popups* self;
            WindowId id;
            std::uint64_t timer_id;
            std::uint64_t generation;
        };
        auto* tick = new Tick{this, id, timer_id, generation};
        // An interval of zero or less is raised to 1 ms, so the loop is not kept busy without
        // pause. GLib frees the Tick through the last argument when the source ends, however that
        // happens.
        p->timers[timer_id] = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(1, interval.count())),
            [](gpointer data) -> gboolean {
                auto* t = static_cast<Tick*>(data);
                if (!t->self->timer_current(t->id, t->timer_id, t->generation)) {
                    return G_SOURCE_REMOVE;
                }
                if (auto popup = t->self->get(t->id))
                    t->self->deliver(*popup, {wm::kTimer, t->timer_id, 0});
                // The procedure may have killed or restarted this timer. If generation 7 is
                // ticking and the procedure sets the timer again as 8, the check fails for 7 and
                // its source ends, while the new source runs on.
                if (t->self->timer_current(t->id, t->timer_id, t->generation)) {
                    return G_SOURCE_CONTINUE;
                }
                return G_SOURCE_REMOVE;
            },
            tick, [](gpointer data) { delete static_cast<Tick*>(data); });
        return {};
    }

    void kill_timer(WindowId id, std::uint64_t timer_id) override {
        auto p = get(id);
        if (!p)
            return;
        // Forgetting the generation is what stops a tick that is running now, since its own source
        // is not removed below.
        p->generations.erase(timer_id);
        if (auto it = p->timers.find(timer_id); it != p->timers.end()) {
            const guint source = it->second;
            p->timers.erase(it);
            // From inside its own tick the source is removed by the tick's answer.
            if (GSource* s = g_main_context_find_source_by_id(nullptr, source);
                s != nullptr && !g_source_is_destroyed(s) && g_main_current_source() != s) {
                g_source_remove(source);
            }
        }
    }

    // Queues the message for a later turn of the loop. The window is checked now for the caller's
    // sake and again on delivery, because it may be destroyed in between; the message is then
    // dropped silently.
    Status post(WindowId id, PopupMessage message) override {
        if (!get(id))
            return missing(id);
        if (!platform_.loop().post([this, id, message] {
                if (auto p = get(id))
                    deliver(*p, message);
            })) {
            return std::unexpected(std::string("the event loop has stopped"));
        }
        return {};
    }

    // Returns as soon as the menu is up. The answer comes later as kCommand with the chosen
    // command, or 0 if the menu was dismissed.
    Status show_menu(WindowId id, Point screen, std::vector<MenuEntry> entries) override {
        auto p = get(id);
        if (!p)
            return missing(id);
        GdkWindow* gw = gtk_widget_get_window(p->window);
        if (gw == nullptr)
            return std::unexpected(std::string("the window is not realized"));
        GtkWidget* menu = gtk_menu_new();
        p->menu_choice = 0;
        // Holds back activation messages from on_active until the menu has closed.
        p->menu_open = true;
        for (const auto& entry : entries) {
            // Command 0 with no text makes a separator. Command 0 with text makes a label without
            // a handler, so choosing it reports 0, the same as a dismissal.
            GtkWidget* item = entry.command == 0 && entry.text.empty()
                                  ? gtk_separator_menu_item_new()
                                  : gtk_menu_item_new_with_label(entry.text.c_str());
            if (entry.command != 0) {
                g_object_set_data(G_OBJECT(item), "lirn-command",
                                  GUINT_TO_POINTER(static_cast<guint>(entry.command)));
                g_signal_connect(
                    item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                        // The popup is found by id rather than by pointer, because it may have
                        // been destroyed while the menu was open.
                        auto* self = static_cast<Popups*>(data);
                        const auto popup_id =
                            GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(activated), "lirn-popup"));
                        if (auto popup = self->get(popup_id)) {
                            popup->menu_choice = GPOINTER_TO_UINT(
                                g_object_get_data(G_OBJECT(activated), "lirn-command"));
                        }
                    }),
                    this);
                g_object_set_data(G_OBJECT(item), "lirn-popup", GSIZE_TO_POINTER(id));
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        gtk_widget_show_all(menu);
        g_object_set_data(G_OBJECT(menu), "lirn-popup", GSIZE_TO_POINTER(id));
        // The item's "activate" follows "deactivate" within the same dispatch: the choice is
        // delivered from an idle callback after both.
        g_signal_connect(
            menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer data) {
                auto* self = static_cast<Popups*>(data);
                const auto popup_id =
                    GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(shell), "lirn-popup"));
                // Steps in order: read the choice, mark the menu closed, destroy the menu widget,
                // send the command, then report activation. The popup is looked up afresh each
                // time because the procedure may destroy it while handling the command.
                self->platform_.loop().post([self, popup_id, menu = GTK_WIDGET(shell)] {
                    std::uint32_t choice = 0;
                    if (auto popup = self->get(popup_id)) {
                        choice = popup->menu_choice;
                        popup->menu_open = false;
                    }
                    gtk_widget_destroy(menu);
                    if (auto popup = self->get(popup_id))
                        self->deliver(*popup, {wm::kCommand, choice, 0});
                    if (auto popup = self->get(popup_id))
                        self->report_activation(*popup);
                });
            }),
            this);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gw, &ox, &oy);
        const int s = scale_of(p->window);
        // Converts a physical screen point to window-relative GDK units: screen x 500 at scale 2
        // with window origin 100 gives 250 - 100 = 150.
        GdkRectangle at{screen.x / s - ox, screen.y / s - oy, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(menu), gw, &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
        return {};
    }

  private:
    static Status missing(WindowId id) {
        return std::unexpected("no popup window " + std::to_string(id));
    }

    // Returns a shared pointer, so the popup stays valid for the caller even if it leaves the map
    // meanwhile. Null means unknown or already destroyed.
    std::shared_ptr<Popup> get(WindowId id) const {
        auto it = popups_.find(id);
        return it == popups_.end() ? nullptr : it->second;
    }

    // Leads from a widget to its popup through the data create() attached. It gives null once
    // finish() has removed the entry, so signals raised during teardown find nothing to act on.
    static std::shared_ptr<Popup> of(GtkWidget* w) {
        auto* self = static_cast<Popups*>(g_object_get_data(G_OBJECT(w), "lirn-popups"));
        auto* id = static_cast<WindowId*>(g_object_get_data(G_OBJECT(w), "lirn-popup-id"));
        if (self == nullptr || id == nullptr)
            return nullptr;
        return self->get(*id);
    }
    static Popups* owner(GtkWidget* w) {
        return static_cast<Popups*>(g_object_get_data(G_OBJECT(w), "lirn-popups"));
    }

    // True just while the timer exists and has not been set again since this generation was
    // issued.
    bool timer_current(WindowId id, std::uint64_t timer_id, std::uint64_t generation) const {
        auto p = get(id);
        if (!p)
            return false;
        auto it = p->generations.find(timer_id);
        return it != p->generations.end() && it->second == generation;
    }

    // Runs the procedure (kept alive by `p` even if it destroys its window) and applies the
    // default handling when it asks for it.
    std::optional<std::int64_t> deliver(Popup& p, const PopupMessage& message) {
        auto keep = get(p.id);
        // A copy is called, so the running function does not depend on the one stored in the
        // popup.
        PopupProc proc = p.proc;
        if (!proc)
            return std::nullopt;
        auto answer = proc(p.id, message);
        // An empty answer means the procedure did not handle the message. For kClose the default
        // is to destroy the window; any value, even 0, keeps it open.
        if (!answer && message.id == wm::kClose)
            (void)destroy(p.id);
        return answer;
    }

    // Records the physical bounds as given, then converts to GTK units. Division drops the
    // remainder: x 101 at scale 2 becomes 50, so the window can sit a pixel off the recorded
    // bounds.
    void place(Popup& p, const Rect& bounds) {
        p.bounds = bounds;
        const int s = scale_of(p.window);
        const int x = bounds.position.x / s, y = bounds.position.y / s;
        const int width = std::max(1, bounds.size.width / s);
        const int height = std::max(1, bounds.size.height / s);
        // GTK moves a shown window at once but resizes it later, so a window manager that keeps
        // windows on the screen judges the move by the old size and the resize then pushes a
        // window larger than the screen to its corner. One request with both keeps the place.
        if (GdkWindow* gw = gtk_widget_get_window(p.window);
            gw != nullptr && gtk_widget_get_mapped(p.window)) {
            gdk_window_move_resize(gw, x, y, width, height);
        }
        // GTK keeps its own record of the geometry, and uses it when the window is shown again.
        gtk_window_move(GTK_WINDOW(p.window), x, y);
        gtk_window_resize(GTK_WINDOW(p.window), width, height);
    }

    void apply_cursor(Popup& p) {
        if (p.window == nullptr)
            return;
        GdkWindow* gw = gtk_widget_get_window(p.window);
        if (gw == nullptr)
            return;
        GdkDisplay* display = gdk_window_get_display(gw);
        GdkCursor* cursor = gdk_cursor_new_for_display(
            display, p.cursor == CursorShape::cross ? GDK_CROSSHAIR : GDK_LEFT_PTR);
        // The window keeps its own reference to the cursor, so ours is released right after.
        gdk_window_set_cursor(gw, cursor);
        if (cursor != nullptr)
            g_object_unref(cursor);
    }

    // Takes keyboard and pointer for the window. It needs a mapped window, so calls made too early
    // return quietly and on_map tries again.
    void grab(Popup& p) {
        GdkWindow* gw = gtk_widget_get_window(p.window);
        if (p.grabbed || gw == nullptr || !gtk_widget_get_mapped(p.window))
            return;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
        // With owner events off, input is reported relative to this window even when the pointer
        // is over another one, so clicks outside the overlay still reach its procedure.
        const GdkGrabStatus status = gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL, FALSE,
                                                   nullptr, nullptr, nullptr, nullptr);
        if (status == GDK_GRAB_SUCCESS) {
            p.grabbed = true;
            return;
        }
        // Another client may still hold a grab (a menu closing, a key still down): try again
        // shortly, for up to a second.
        if (++p.grab_attempts > 50)
            return;
        const WindowId id = p.id;
        // A one-shot timer that carries the id, not the popup. If the window is gone, or hidden by
        // then, the chain of retries simply ends. Fifty retries 20 ms apart make the second.
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto* retry = static_cast<std::pair<Popups*, WindowId>*>(data);
                if (auto popup = retry->first->get(retry->second))
                    retry->first->grab(*popup);
                delete retry;
                return G_SOURCE_REMOVE;
            },
            new std::pair<Popups*, WindowId>(this, id));
    }

    // The flag is cleared first, so a repeated call does nothing. It needs the native window to
    // find the seat, so release() calls it before destroying the widget.
    void ungrab(Popup& p) {
        if (!p.grabbed)
            return;
        p.grabbed = false;
        if (p.window == nullptr)
            return;
        if (GdkWindow* gw = gtk_widget_get_window(p.window)) {
            gdk_seat_ungrab(gdk_display_get_default_seat(gdk_window_get_display(gw)));
        }
    }

    // Frees what the popup holds, in a fixed order: timers first so none fires during teardown,
    // then the grab and the server picture while the window still exists, then the widget, and
    // last the surface before the pixels it points into.
    void release(Popup& p) {
        // A tick that destroys its own window ends its source by its answer (the generation is
        // gone), so the running source is left alone here.
        for (auto& [timer, source] : p.timers) {
            if (GSource* s = g_main_context_find_source_by_id(nullptr, source);
                s != nullptr && !g_source_is_destroyed(s) && s != g_main_current_source()) {
                g_source_remove(source);
            }
        }
        p.timers.clear();
        p.generations.clear();
        ungrab(p);
        p.server.reset();
        if (p.window != nullptr) {
            GtkWidget* w = p.window;
            // Cleared before the destroy call, so code reached from the widget's signals sees that
            // the window is gone.
            p.window = nullptr;
            gtk_widget_destroy(w);
        }
        if (p.surface != nullptr) {
            cairo_surface_destroy(p.surface);
            p.surface = nullptr;
        }
        p.pixels.clear();
        p.pixels.shrink_to_fit();
    }

    void finish(Popup& p) {
        // Erasing may drop the map's reference, the last one if the caller holds none; this copy
        // keeps p valid until release() is done.
        auto keep = get(p.id);
        popups_.erase(p.id);
        release(p);
    }

    static gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer) {
        auto p = of(w);
        // SOURCE replaces the old pixels together with their alpha. The default operator would
        // blend, and transparent parts of a new frame would let the previous one show through.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (p && p->server && p->server->surface() != nullptr) {
            cairo_set_source_surface(cr, p->server->surface(), 0, 0);
        } else if (p && p->surface != nullptr) {
            cairo_set_source_surface(cr, p->surface, 0, 0);
        } else {
            // Before the first frame arrives, the window is painted fully transparent.
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
        }
        cairo_paint(cr);
        return TRUE;
    }

    static void on_realize(GtkWidget* w, gpointer) {
        if (auto p = of(w))
            owner(w)->apply_cursor(*p);
    }

    static gboolean on_map(GtkWidget* w, GdkEvent*, gpointer) {
        if (auto p = of(w)) {
            if (p->spec.kind == PopupKind::overlay) {
                // Each time the window appears it gets a full second of retries again, whatever
                // was used up before.
                p->grab_attempts = 0;
                owner(w)->grab(*p);
            }
        }
        return FALSE;
    }

    // Converts event coordinates to physical client pixels: 10.25 at scale 2 gives 20. Rounding
    // down matters left of or above the window, where -0.25 at scale 2 must give -1, not 0.
    static Point client_point(GtkWidget* w, double x, double y) {
        const int s = scale_of(w);
        return {static_cast<int>(std::floor(x * s)), static_cast<int>(std::floor(y * s))};
    }

    static gboolean on_button(GtkWidget* w, GdkEventButton* e, gpointer) {
        auto p = of(w);
        if (!p)
            return FALSE;
        // A double click's third event adds nothing: its second press came as a press.
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)
            return TRUE;
        const bool press = e->type == GDK_BUTTON_PRESS;
        std::uint32_t id = 0;
        if (e->button == 1)
            id = press ? wm::kLButtonDown : wm::kLButtonUp;
        if (e->button == 3)
            id = press ? wm::kRButtonDown : wm::kRButtonUp;
        // Buttons other than 1 and 3 are swallowed without a message.
        if (id == 0)
            return TRUE;
        const Point c = client_point(w, e->x, e->y);
        owner(w)->deliver(*p, {id, 0, wm::point_lparam(c.x, c.y)});
        return TRUE;
    }

    static gboolean on_motion(GtkWidget* w, GdkEventMotion* e, gpointer) {
        auto p = of(w);
        if (!p)
            return FALSE;
        const Point c = client_point(w, e->x, e->y);
        // The cursor message goes out before the move, so the procedure can choose a shape first.
        // It might also destroy the window, hence the second lookup before kMouseMove.
        owner(w)->deliver(*p, {wm::kSetCursor, 0, 1});
        if (auto again = of(w))
            owner(w)->deliver(*again, {wm::kMouseMove, 0, wm::point_lparam(c.x, c.y)});
        return TRUE;
    }

    static gboolean on_scroll(GtkWidget* w, GdkEventScroll* e, gpointer) {
        auto p = of(w);
        if (!p)
            return FALSE;
        int delta = 0;
        switch (e->direction) {
            case GDK_SCROLL_UP:
                delta = 120;
                break;
            case GDK_SCROLL_DOWN:
                delta = -120;
                break;
            case GDK_SCROLL_SMOOTH:
                // GDK counts downward as positive and the message counts upward, so the sign is
                // turned: a delta_y of 0.5 gives -60. Steps that round to 0 are dropped below, and
                // sideways scrolling is ignored.
                delta = static_cast<int>(std::lround(-e->delta_y * 120.0));
                break;
            default:
                return TRUE;
        }
        if (delta == 0)
            return TRUE;
        // The value is narrowed to 16 bits next; without the limit, 40000 would wrap to a negative
        // number and reverse the direction.
        delta = std::clamp(delta, -32768, 32767);
        const Point c = client_point(w, e->x, e->y);
        owner(w)->deliver(*p, {wm::kMouseWheel, wm::wheel_wparam(static_cast<std::int16_t>(delta)),
                               wm::point_lparam(c.x, c.y)});
        return TRUE;
    }

    static gboolean on_key(GtkWidget* w, GdkEventKey* e, gpointer) {
        auto p = of(w);
        if (!p)
            return FALSE;
        // Alt+F4 asks to close, as the window manager would for a window without a grab.
        if (e->keyval == GDK_KEY_F4 && (e->state & GDK_MOD1_MASK) != 0) {
            owner(w)->deliver(*p, {wm::kClose, 0, 0});
            return TRUE;
        }
        // Keys without a mapping are still delivered, with code 0. Returning TRUE keeps GTK from
        // handling the key itself.
        owner(w)->deliver(*p,
                          {wm::kKeyDown, static_cast<std::uint64_t>(virtual_key(e->keyval)), 0});
        return TRUE;
    }

    static void on_active(GtkWidget* w, GParamSpec*, gpointer) {
        // While its own context menu holds the input, the window stays active (as an owned menu
        // leaves its owner active); the state is told once the menu has closed.
        if (auto p = of(w); p && !p->menu_open)
            owner(w)->report_activation(*p);
    }

    // Reports GTK's current state once per change. Nothing has been reported for a new window, so
    // its first call delivers even when the window is inactive.
    void report_activation(Popup& p) {
        if (p.window == nullptr)
            return;
        const bool active = gtk_window_is_active(GTK_WINDOW(p.window));
        if (p.reported_active == active)
            return;
        // Stored before delivering, so a change notification raised while the procedure runs is
        // compared with the new state and not reported twice.
        p.reported_active = active;
        deliver(p, {wm::kActivate, active ? 1u : 0u, 0});
    }

    static gboolean on_delete(GtkWidget* w, GdkEvent*, gpointer) {
        if (auto p = of(w))
            owner(w)->deliver(*p, {wm::kClose, 0, 0});
        return TRUE;  // the procedure (or its default handling) decides
    }

    static void on_destroyed(GtkWidget* w, gpointer) {
        // Destroyed from outside (not through destroy()): the procedure still hears of it once.
        auto p = of(w);
        if (!p || p->destroying)
            return;
        p->destroying = true;
        // GTK is already destroying the widget, so the pointer is cleared to keep release() from
        // destroying it again.
        p->window = nullptr;
        auto* self = owner(w);
        self->deliver(*p, {wm::kDestroy, 0, 0});
        self->finish(*p);
    }

    // Held by reference for its event loop, which post() and show_menu() use, so the platform must
    // outlive this object.
    Platform& platform_;
    std::map<WindowId, std::shared_ptr<Popup>> popups_;
    WindowId next_id_ = 0x10000;  // apart from the ids of web-view windows
    std::uint64_t generation_ = 0;
};

std::unique_ptr<plat::Popups> make_popups(Platform& platform) {
    return std::make_unique<Popups>(platform);
}

}  // namespace plat::gtk
