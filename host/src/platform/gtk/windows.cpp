// Top-level windows: a GtkWindow holding the window's web view.

#include "platform/windows.hpp"

#include <cmath>
#include <map>
#include <memory>

#include "platform/fmt.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/monitors.hpp"

namespace plat::gtk {
namespace {

// Keeps one GtkWindow with a WebKit view per window id, and translates between callers' physical
// pixels and GTK's logical ones by the integer scale factor. Setters look a window up by id and
// call GTK; what the window manager makes of it comes back through signal handlers, which update
// the window's record and report an event to the one registered handler. Each signal carries an id
// rather than a record pointer, so a handler that runs after its window was forgotten finds
// nothing and stops. A record is stored before its signals are connected, and leaves the map
// before its destruction is reported.
struct Win {
    WindowId id = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::optional<Size> min_size;  // logical
    std::optional<Size> max_size;  // logical
    std::optional<Theme> theme;
    // An owned reference, separate from the one the style context takes. It is null while no
    // background is set.
    GtkCssProvider* css = nullptr;
    bool minimizable = true;
    bool maximizable = true;
    bool shadow = true;
    bool always_on_top = false;
    bool ignore_cursor = false;
    // Set for a window created hidden with centring asked for. The first show() uses it up, so
    // later hide and show cycles leave the position alone.
    bool center_on_show = false;
    // This flag and the next two mirror what the window manager last announced. on_window_state
    // writes them, not the setters, so they lag behind a request.
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    // The last position and size handled, in physical pixels. on_configure compares against them
    // so that an unchanged value is not reported again.
    std::optional<Point> last_position;
    std::optional<Size> last_size;
    // The last button press in the window, for a move started from the page.
    guint press_button = 0;
    // Screen coordinates, not window ones, because that is what gtk_window_begin_move_drag takes.
    gint press_x = 0, press_y = 0;
    guint32 press_time = 0;
    // Sees the caption presses first (see Windows::set_caption_hook).
    std::function<bool()> caption_hook;
    // File drags over the web view.
    bool drag_inside = false;
    // True from the drop until its data arrives. It tells a leave that belongs to a drop from a
    // real one, and data this window asked for from data the web view asked for.
    bool dropping = false;
};

// The result is used as a divisor and a multiplier, so it is kept at 1 or more.
int scale_of(GtkWidget* w) {
    return std::max(1, gtk_widget_get_scale_factor(w));
}

}  // namespace

class Windows final : public plat::Windows {
  public:
    // Reads the desktop's theme once, before any window exists. The order matters: set_theme later
    // writes the same dark preference, so a later reading could return a window's choice instead
    // of the desktop's.
    explicit Windows(Platform& platform) : platform_(platform) {
        GtkSettings* settings = gtk_settings_get_default();
        gboolean prefer_dark = FALSE;
        gchar* theme_name = nullptr;
        if (settings != nullptr) {
            g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark,
                         "gtk-theme-name", &theme_name, nullptr);
        }
        // g_object_get hands out a copy of the string, which has to be freed once it is in the
        // std::string. A null name becomes an empty one and matches neither suffix.
        const std::string name = theme_name != nullptr ? theme_name : "";
        g_free(theme_name);
        // Either sign is enough: a theme named "Adwaita-dark" counts as dark even when the
        // preference flag is off.
        system_theme_ = (prefer_dark || name.ends_with("-dark") || name.ends_with(":dark"))
                            ? Theme::dark
                            : Theme::light;
    }

    ~Windows() override {
        // Forget the windows first, so that their destroy signals find nothing to report.
        auto all = std::move(windows_);
        // A moved-from map is only promised to be valid, not empty, and on_destroy must not find
        // an entry in it.
        windows_.clear();
        for (auto& [id, w] : all) {
            gtk_widget_destroy(w->window);
        }
    }

    void set_event_handler(WindowEventHandler handler) override { handler_ = std::move(handler); }

    Result<WindowId> create(const WindowSpec& spec) override;

    // on_destroy runs inside gtk_widget_destroy and frees the Win, so w must not be touched after
    // that call. The Destroyed event has been reported by the time this returns.
    Status destroy(WindowId id) override {
        auto* w = find(id);
        if (w == nullptr) {
            return missing(id);
        }
        gtk_widget_destroy(w->window);  // the destroy signal reports and forgets it
        return {};
    }

    bool exists(WindowId id) const override { return windows_.contains(id); }

    Result<WindowState> state(WindowId id) const override;

    // The centring policy has to be set before the widget is shown, as GTK uses it when it places
    // the window on mapping.
    Status show(WindowId id) override {
        return with(id, [&](Win& w) {
            if (w.center_on_show && !gtk_widget_get_visible(w.window)) {
                w.center_on_show = false;
                gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
            }
            gtk_widget_show(w.window);
        });
    }
    Status hide(WindowId id) override {
        return with(id, [](Win& w) { gtk_widget_hide(w.window); });
    }
    Status focus(WindowId id) override {
        return with(id, [](Win& w) {
            gtk_window_present_with_time(GTK_WINDOW(w.window), server_time(w.window));
        });
    }
    // This only asks the window manager. The flag that state() answers changes later, when
    // on_window_state hears of it; the same holds for unminimize, maximize, unmaximize and
    // set_fullscreen.
    Status minimize(WindowId id) override {
        return with(id, [](Win& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
    }
    Status unminimize(WindowId id) override {
        return with(id, [](Win& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
    }
    Status maximize(WindowId id) override {
        return with(id, [](Win& w) { gtk_window_maximize(GTK_WINDOW(w.window)); });
    }
    Status unmaximize(WindowId id) override {
        return with(id, [](Win& w) { gtk_window_unmaximize(GTK_WINDOW(w.window)); });
    }
    Status center(WindowId id) override;
    Status set_title(WindowId id, const std::string& title) override {
        return with(id, [&](Win& w) { gtk_window_set_title(GTK_WINDOW(w.window), title.c_str()); });
    }
    // The position is physical and GTK wants logical units. The integer division drops the
    // remainder: x = 301 at scale 2 moves the window to 150, which state() would give back as 300.
    Status set_position(WindowId id, Point outer) override {
        return with(id, [&](Win& w) {
            const int s = scale_of(w.window);
            gtk_window_move(GTK_WINDOW(w.window), outer.x / s, outer.y / s);
        });
    }
    Status set_size(WindowId id, Size inner) override {
        return with(id, [&](Win& w) {
            const int s = scale_of(w.window);
            // gtk_window_resize needs sizes above zero. A width of 1 at scale 2 divides to 0 and
            // is raised to 1.
            gtk_window_resize(GTK_WINDOW(w.window), std::max(1, inner.width / s),
                              std::max(1, inner.height / s));
        });
    }
    // The limit arrives in physical pixels and is stored in logical ones, at the scale the window
    // has now: 640x480 at scale 2 is kept as 320x240. An empty value removes the limit.
    Status set_min_size(WindowId id, std::optional<Size> inner) override {
        return with(id, [&](Win& w) {
            const int s = scale_of(w.window);
            w.min_size =
                inner ? std::optional(Size{inner->width / s, inner->height / s}) : std::nullopt;
            apply_hints(w);
        });
    }
    Status set_max_size(WindowId id, std::optional<Size> inner) override {
        return with(id, [&](Win& w) {
            const int s = scale_of(w.window);
            w.max_size =
                inner ? std::optional(Size{inner->width / s, inner->height / s}) : std::nullopt;
            // GTK replaces the whole set of hints on each call, so both limits are sent again even
            // though only one changed.
            apply_hints(w);
        });
    }
    Status set_decorations(WindowId id, bool on) override {
        return with(id, [&](Win& w) { gtk_window_set_decorated(GTK_WINDOW(w.window), on); });
    }
    Status set_always_on_top(WindowId id, bool on) override {
        return with(id, [&](Win& w) {
            w.always_on_top = on;
            gtk_window_set_keep_above(GTK_WINDOW(w.window), on);
        });
    }
    Status set_shadow(WindowId id, bool on) override {
        // X11 window managers draw (or not) the shadow of frameless windows themselves.
        return with(id, [&](Win& w) { w.shadow = on; });
    }
    Status set_resizable(WindowId id, bool on) override {
        return with(id, [&](Win& w) { gtk_window_set_resizable(GTK_WINDOW(w.window), on); });
    }
    Status set_fullscreen(WindowId id, bool on) override {
        return with(id, [&](Win& w) {
            on ? gtk_window_fullscreen(GTK_WINDOW(w.window))
               : gtk_window_unfullscreen(GTK_WINDOW(w.window));
        });
    }
    Status set_skip_taskbar(WindowId id, bool on) override {
        return with(id, [&](Win& w) {
            gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w.window), on);
            gtk_window_set_skip_pager_hint(GTK_WINDOW(w.window), on);
        });
    }
    Status set_ignore_cursor_events(WindowId id, bool on) override {
        return with(id, [&](Win& w) {
            // Remembered as well as applied: before the window is realized there is no GdkWindow
            // to shape, and on_realize reads this flag later.
            w.ignore_cursor = on;
            apply_input_shape(w);
        });
    }
    Status set_theme(WindowId id, std::optional<Theme> theme) override;
    Status set_background(WindowId id, std::optional<Rgba> color) override {
        return with(id, [&](Win& w) { apply_background(w, color); });
    }
    // The caption hook goes first, and when it answers true the press counts as handled and no
    // move starts. Otherwise the move is handed to the window manager, which needs the button,
    // screen position and time of a press, so on_button_press must have recorded one.
    Status start_dragging(WindowId id) override {
        auto* w = find(id);
        if (w == nullptr) {
            return missing(id);
        }
        if (w->caption_hook && w->caption_hook()) {
            return {};
        }
        if (w->press_button == 0) {
            return std::unexpected(std::string("no mouse button is held down in the window"));
        }
        gtk_window_begin_move_drag(GTK_WINDOW(w->window), static_cast<gint>(w->press_button),
                                   w->press_x, w->press_y, w->press_time);
        return {};
    }
    // An unknown id is ignored without an error. An empty function removes the hook, since
    // start_dragging tests it before calling.
    void set_caption_hook(WindowId id, std::function<bool()> hook) override {
        if (auto* w = find(id)) {
            w->caption_hook = std::move(hook);
        }
    }
    Status bring_to_front(WindowId id) override {
        return with(id, [](Win& w) {
            gtk_window_deiconify(GTK_WINDOW(w.window));
            gtk_widget_show(w.window);
            // Presenting with a fresh server timestamp sends _NET_ACTIVE_WINDOW with it, which the
            // window manager's focus-stealing rules accept.
            gtk_window_present_with_time(GTK_WINDOW(w.window), server_time(w.window));
        });
    }
    Status set_default_icon(const Icon& icon) override {
        // The pixel buffer must be exactly four bytes per pixel with no row padding: a 32x32 icon
        // needs 4096 bytes. GdkPixbuf reads by the width, height and row stride given to it, so a
        // shorter buffer would be read past its end. The width is widened first so that the
        // product is computed in size_t.
        if (icon.width == 0 || icon.height == 0 ||
            icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
            return std::unexpected(std::string("the icon's pixels do not match its size"));
        }
        // GTK writes it as _NET_WM_ICON on every toplevel without an icon of its own.
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
            bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
        // g_bytes_new copied the pixels and the pixbuf holds its own reference to them, so this
        // one can go, whether or not the pixbuf was made.
        g_bytes_unref(bytes);
        if (pixbuf == nullptr)
            return std::unexpected(std::string("the icon could not be made into a pixbuf"));
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
        return {};
    }
    Theme system_theme() const override { return system_theme_; }

    // The pointer is borrowed and lasts until the window is destroyed. An event handler may
    // destroy the window, so look it up again after a report.
    Win* find(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second.get();
    }

  private:
    static Status missing(WindowId id) {
        return std::unexpected(plat::fmt("window {} does not exist", id));
    }
    // Runs f on the window, or answers the missing-window error without running it. Success means
    // only that the window was found and the request made, as f has no way to report a failure.
    template <class F>
    Status with(WindowId id, F&& f) {
        auto* w = find(id);
        if (w == nullptr) {
            return missing(id);
        }
        f(*w);
        return {};
    }

    // Calls the handler directly, on the caller's stack, so it may re-enter this class and even
    // destroy the window being reported. Without a handler the event is dropped.
    void report(WindowId id, const WindowEvent& e) {
        if (handler_) {
            handler_(id, e);
        }
    }

    static void apply_hints(Win& w);
    static void apply_input_shape(Win& w);
    static void apply_functions(Win& w);
    static void apply_background(Win& w, std::optional<Rgba> color);
    void connect(Win& w, bool drag_drop);

    // Signal handlers (data: the Win).
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
    static void on_destroy(GtkWidget*, gpointer data);
    static void on_realize(GtkWidget*, gpointer data);
    static void on_scale(GObject*, GParamSpec*, gpointer data);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer data);
    static void on_view_close(WebKitWebView*, gpointer data);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint,
                                   gpointer data);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data);
    static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data,
                             guint, guint, gpointer user);

    Platform& platform_;
    WindowEventHandler handler_;
    // The Win objects live on the heap, so their addresses stay the same while other windows are
    // added or removed.
    std::map<WindowId, std::unique_ptr<Win>> windows_;
    // Counts up and is not wound back, so an id is not given to a second window; a failed create
    // uses one up too. The count starts at 1, and 0 is the value of a Win without an id.
    WindowId next_id_ = 1;
    // Stands in for the theme of a window that has not chosen its own.
    Theme system_theme_ = Theme::light;
    std::optional<Theme> applied_theme_;
};

std::unique_ptr<plat::Windows> make_windows(Platform& platform) {
    return std::make_unique<Windows>(platform);
}

namespace {

// Every signal handler finds its way back to the area through the Win's id.
struct Link {
    Windows* area;
    WindowId id;
};

}  // namespace

// Builds the window hidden, stores it, connects its signals and shows it last, so that the realize
// and first configure signals already find their Win. The sizes in the spec go to GTK unscaled,
// while the position is divided by the scale.
Result<WindowId> Windows::create(const WindowSpec& spec) {
    const WindowId id = next_id_++;
    auto w = std::make_unique<Win>();
    w->id = id;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) {
        return std::unexpected(std::string("GTK could not create a window"));
    }
    w->window = window;
    GtkWindow* gw = GTK_WINDOW(window);
    gtk_window_set_title(gw, spec.title.c_str());
    gtk_window_set_default_size(gw, std::max(1, spec.width), std::max(1, spec.height));
    gtk_window_set_decorated(gw, spec.decorations);
    gtk_window_set_resizable(gw, spec.resizable);
    gtk_window_set_deletable(gw, spec.closable);
    gtk_window_set_skip_taskbar_hint(gw, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(gw, spec.skip_taskbar);
    gtk_window_set_keep_above(gw, spec.always_on_top);
    gtk_window_set_focus_on_map(gw, spec.focus);
    w->always_on_top = spec.always_on_top;
    w->minimizable = spec.minimizable;
    w->maximizable = spec.maximizable;
    w->shadow = spec.shadow;
    w->theme = spec.theme;
    w->min_size = spec.min_size;
    w->max_size = spec.max_size;
    apply_hints(*w);
    if (spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window);
        // A visual can be set only before the widget is realized, so this comes before any show.
        // If the screen has no RGBA visual, the window keeps its default one.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(window, rgba);
        }
        gtk_widget_set_app_paintable(window, TRUE);
    }
    if (spec.background || spec.transparent) {
        // Transparency wins over a background colour: the window gets alpha 0 even when the spec
        // names a colour too.
        apply_background(*w, spec.transparent ? std::optional(Rgba{0, 0, 0, 0}) : spec.background);
    }
    // An explicit position wins over centring.
    if (spec.position) {
        const int s = scale_of(window);
        gtk_window_move(gw, spec.position->x / s, spec.position->y / s);
    } else if (spec.center) {
        gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
        // A window that is visible from the start is shown below with the policy still set; a
        // hidden one has to be centred again by its first show().
        w->center_on_show = !spec.visible;
    }

    WebKitWebView* view = create_webview(platform_, id, spec.webview);
    if (view == nullptr) {
        // Nothing is stored or connected yet, so destroying the bare window here reports no event.
        gtk_widget_destroy(window);
        return std::unexpected(std::string("WebKit could not create the web view"));
    }
    w->view = view;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    // The reference outlives the move below, because only the owning pointer goes into the map and
    // not the Win itself.
    Win& ref = *w;
    windows_.emplace(id, std::move(w));
    connect(ref, spec.webview.drag_drop);
    // set_theme finds the window by id, so it has to come after the emplace. w->theme already
    // holds this value, so it sees no difference and sends no ThemeChanged; the call is here for
    // its effect on the GTK setting.
    if (spec.theme) {
        (void)set_theme(id, spec.theme);
    }
    // GTK remembers a maximize or fullscreen request made on an unmapped window and applies it
    // when the window is mapped, so the window need not appear at its normal size first.
    if (spec.maximized) {
        gtk_window_maximize(gw);
    }
    if (spec.fullscreen) {
        gtk_window_fullscreen(gw);
    }
    if (spec.visible) {
        gtk_widget_show(window);
    }
    return id;
}

void Windows::connect(Win& w, bool drag_drop) {
    auto* link = new Link{this, w.id};
    // Gives the Link to the window, which deletes it when it is finalized. The handlers get the
    // same pointer and must not free it.
    g_object_set_data_full(G_OBJECT(w.window), "lirn-link", link,
                           [](gpointer p) { delete static_cast<Link*>(p); });
    gtk_widget_add_events(w.window, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), link);
    g_signal_connect(w.window, "configure-event", G_CALLBACK(on_configure), link);
    g_signal_connect(w.window, "window-state-event", G_CALLBACK(on_window_state), link);
    g_signal_connect(w.window, "focus-in-event", G_CALLBACK(on_focus_in), link);
    g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), link);
    g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), link);
    g_signal_connect(w.window, "realize", G_CALLBACK(on_realize), link);
    g_signal_connect(w.window, "notify::scale-factor", G_CALLBACK(on_scale), link);
    g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_button_press), link);
    // window.close() in the page, or a WebDriver session closing the browsing context.
    g_signal_connect(w.view, "close", G_CALLBACK(on_view_close), link);
    // Without these handlers the web view deals with file drags itself.
    if (drag_drop) {
        g_signal_connect(w.view, "drag-motion", G_CALLBACK(on_drag_motion), link);
        g_signal_connect(w.view, "drag-leave", G_CALLBACK(on_drag_leave), link);
        g_signal_connect(w.view, "drag-drop", G_CALLBACK(on_drag_drop), link);
        g_signal_connect(w.view, "drag-data-received", G_CALLBACK(on_drag_data), link);
    }
}

// Combines live answers from GTK with the flags kept in the Win. GTK counts in logical pixels and
// the result is physical, so sizes and positions are multiplied by the scale: 800x600 at scale 2
// gives 1600x1200.
Result<WindowState> Windows::state(WindowId id) const {
    auto* w = find(id);
    if (w == nullptr) {
        return std::unexpected(plat::fmt("window {} does not exist", id));
    }
    GtkWindow* gw = GTK_WINDOW(w->window);
    const int s = scale_of(w->window);
    WindowState st;
    const char* title = gtk_window_get_title(gw);
    st.title = title != nullptr ? title : "";
    st.scale_factor = s;
    int width = 0, height = 0;
    gtk_window_get_size(gw, &width, &height);
    st.inner_size = Size{width * s, height * s};
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    // Only a mapped window has a frame from the window manager to measure. Until then the outer
    // rectangle is taken to be the same as the inner one.
    if (gdk != nullptr && gtk_widget_get_mapped(w->window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gdk, &ox, &oy);
        st.outer_position = Point{frame.x * s, frame.y * s};
        st.outer_size = Size{frame.width * s, frame.height * s};
        st.inner_position = Point{ox * s, oy * s};
    } else {
        int x = 0, y = 0;
        gtk_window_get_position(gw, &x, &y);
        st.outer_position = Point{x * s, y * s};
        st.inner_position = st.outer_position;
        st.outer_size = st.inner_size;
    }
    // The window's own theme if it has one, otherwise the desktop's.
    st.theme = w->theme.value_or(system_theme_);
    st.visible = gtk_widget_get_visible(w->window);
    st.focused = gtk_window_is_active(gw);
    st.minimized = w->minimized;
    st.maximized = w->maximized;
    st.fullscreen = w->fullscreen;
    st.decorated = gtk_window_get_decorated(gw);
    st.resizable = gtk_window_get_resizable(gw);
    st.minimizable = w->minimizable;
    // A window that cannot be resized is reported as not maximizable, whatever its own flag says.
    st.maximizable = w->maximizable && st.resizable;
    st.closable = gtk_window_get_deletable(gw);
    st.always_on_top = w->always_on_top;
    st.enabled = gtk_widget_get_sensitive(w->window);
    return st;
}

// Centres the outer frame in the work area of the window's monitor, or of the primary one if that
// is unknown. With no monitor at all, GTK's own centring is used.
Status Windows::center(WindowId id) {
    auto* w = find(id);
    if (w == nullptr) {
        return missing(id);
    }
    auto st = state(id);
    auto& monitors = platform_.monitors();
    auto m = monitors.of_window(id);
    if (!m) {
        m = monitors.primary();
    }
    if (!st || !m) {
        gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER);
        return {};
    }
    const Rect area = m->work_area;
    // For a work area at (0, 40) of 1920x1040 and a frame of 800x600, x is 0 + 1120 / 2 = 560 and
    // y is 40 + 440 / 2 = 260. These are physical pixels, and set_position divides them by the
    // scale.
    const Point p{area.position.x + (area.size.width - st->outer_size.width) / 2,
                  area.position.y + (area.size.height - st->outer_size.height) / 2};
    return set_position(id, p);
}

Status Windows::set_theme(WindowId id, std::optional<Theme> theme) {
    auto* w = find(id);
    if (w == nullptr) {
        return missing(id);
    }
    // The themes compared are the effective ones. On a light desktop, giving a window without a
    // theme the light one changes nothing and sends no event, while dark sends ThemeChanged.
    const Theme before = w->theme.value_or(system_theme_);
    w->theme = theme;
    // The web engine follows the toolkit's dark preference, which is one for the whole process:
    // the last window to set a theme decides what pages' prefers-color-scheme reports.
    if (theme) {
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == Theme::dark,
                         nullptr);
        }
    }
    const Theme after = w->theme.value_or(system_theme_);
    if (before != after) {
        report(id, ThemeChanged{after});
    }
    return {};
}

// Rebuilds the hints from both stored limits, already in logical pixels. The mask says which
// fields count: with only a minimum set, the zero maximum in g is ignored. With neither, a null
// geometry and an empty mask clear the earlier hints.
void Windows::apply_hints(Win& w) {
    GdkGeometry g{};
    int mask = 0;
    if (w.min_size) {
        g.min_width = w.min_size->width;
        g.min_height = w.min_size->height;
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (w.max_size) {
        g.max_width = w.max_size->width;
        g.max_height = w.max_size->height;
        mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, mask != 0 ? &g : nullptr,
                                  static_cast<GdkWindowHints>(mask));
}

void Windows::apply_input_shape(Win& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (gdk == nullptr) {
        return;  // applied on realize
    }
    if (w.ignore_cursor) {
        // An empty input region lets the pointer through to whatever lies beneath. The null region
        // in the other branch makes the whole window take input again.
        cairo_region_t* empty = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
        cairo_region_destroy(empty);
    } else {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
}

void Windows::apply_background(Win& w, std::optional<Rgba> color) {
    GtkStyleContext* style = gtk_widget_get_style_context(w.window);
    // The old provider has to come off first, or each colour change would leave another one on the
    // style context.
    if (w.css != nullptr) {
        gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(w.css));
        g_object_unref(w.css);
        w.css = nullptr;
    }
    if (!color) {
        return;
    }
    w.css = gtk_css_provider_new();
    // CSS takes alpha from 0 to 1, so the byte is divided by 255.0: 51 becomes 0.2. An integer
    // division would turn everything below 255 into 0. The doubled braces print as single ones.
    const std::string css = plat::fmt("window {{ background-color: rgba({},{},{},{}); }}", color->r,
                                      color->g, color->b, color->a / 255.0);
    gtk_css_provider_load_from_data(w.css, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(w.css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

gboolean Windows::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    link->area->report(link->id, CloseRequested{});
    return TRUE;  // never closes by itself: the receiver decides
}

// GTK sends configure for moves and resizes alike, so the new state is compared with the last one:
// a window dragged from (100, 100) to (140, 100) with its size unchanged reports Moved only.
// Returning FALSE lets GTK's own handling go on.
gboolean Windows::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Windows* self = link->area;
    Win* w = self->find(link->id);
    if (w == nullptr) {
        return FALSE;
    }
    auto st = self->state(link->id);
    if (!st) {
        return FALSE;
    }
    const WindowId id = link->id;
    if (!w->last_position || *w->last_position != st->outer_position) {
        w->last_position = st->outer_position;
        self->report(id, Moved{st->outer_position});
    }
    // The Moved handler may have destroyed the window, so the earlier pointer cannot be used
    // again.
    w = self->find(id);
    // A minimized window has already been reported as 0x0 by on_window_state, and a stray
    // configure must not contradict that.
    if (w != nullptr && !w->minimized && (!w->last_size || *w->last_size != st->inner_size)) {
        w->last_size = st->inner_size;
        self->report(id, Resized{st->inner_size});
    }
    return FALSE;
}

gboolean Windows::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Windows* self = link->area;
    Win* w = self->find(link->id);
    if (w == nullptr) {
        return FALSE;
    }
    const WindowId id = link->id;
    w->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    w->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // new_window_state holds all the flags, while changed_mask holds those that just changed.
    // Without this test, maximizing a window would also report a size as if it had been restored.
    if ((e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        const bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        w->minimized = iconified;
        if (iconified) {
            // Minimizing is reported as a size of 0x0. last_size keeps the real size.
            self->report(id, Resized{Size{0, 0}});
        } else if (auto st = self->state(id)) {
            if (Win* again = self->find(id)) {
                // Stored before the report, so that a configure event with the same size that
                // follows the restore is not reported a second time.
                again->last_size = st->inner_size;
            }
            self->report(id, Resized{st->inner_size});
        }
    }
    return FALSE;
}

// Only a request, as in on_delete: the window stays until destroy() is called for it.
void Windows::on_view_close(WebKitWebView*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    link->area->report(link->id, CloseRequested{});
}

gboolean Windows::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    link->area->report(link->id, FocusChanged{true});
    return FALSE;
}

gboolean Windows::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    link->area->report(link->id, FocusChanged{false});
    return FALSE;
}

// Covers both destroy() and a destruction that starts in GTK. The entry is removed before the
// report, so the receiver already sees exists() answer false, and a repeated destroy signal finds
// nothing and returns.
void Windows::on_destroy(GtkWidget*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Windows* self = link->area;
    const WindowId id = link->id;
    auto it = self->windows_.find(id);
    if (it == self->windows_.end()) {
        return;
    }
    auto w = std::move(it->second);
    self->windows_.erase(it);
    if (w->css != nullptr) {
        g_object_unref(w->css);
    }
    forget_webview(self->platform_, id);
    self->report(id, Destroyed{});
}

// The GdkWindow exists from this moment on, so options that need one and were set earlier are
// applied here.
void Windows::on_realize(GtkWidget*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    if (Win* w = link->area->find(link->id)) {
        apply_input_shape(*w);
        apply_functions(*w);
    }
}

void Windows::apply_functions(Win& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (gdk == nullptr || (w.minimizable && w.maximizable)) {
        return;  // the window manager's default: every function
    }
    // What the window manager offers for the window (its buttons and menu), as the options ask.
    GtkWindow* gw = GTK_WINDOW(w.window);
    // The list names what is allowed, so whatever is left out is withdrawn. A resizable, closable
    // window that may not be minimized gets move, resize, close and maximize.
    int functions = GDK_FUNC_MOVE;
    if (gtk_window_get_resizable(gw)) {
        functions |= GDK_FUNC_RESIZE;
    }
    if (gtk_window_get_deletable(gw)) {
        functions |= GDK_FUNC_CLOSE;
    }
    if (w.minimizable) {
        functions |= GDK_FUNC_MINIMIZE;
    }
    if (w.maximizable) {
        functions |= GDK_FUNC_MAXIMIZE;
    }
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

// The size goes along because its physical value changes with the scale: a window of 800x600
// logical pixels going from scale 1 to 2 reports 1600x1200.
void Windows::on_scale(GObject*, GParamSpec*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    if (auto st = link->area->state(link->id)) {
        link->area->report(link->id, ScaleChanged{st->scale_factor, st->inner_size});
    }
}

// Records the press for start_dragging, which comes later as a call from outside and has no GDK
// event of its own to read.
gboolean Windows::on_button_press(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* link = static_cast<Link*>(data);
    if (Win* w = link->area->find(link->id)) {
        w->press_button = e->button;
        w->press_x = static_cast<gint>(e->x_root);
        w->press_y = static_cast<gint>(e->y_root);
        w->press_time = e->time;
    }
    return FALSE;  // the page still gets the press
}

namespace {

// Turns view coordinates from GTK into physical pixels: (120, 40) at scale 2 becomes (240, 80).
Point drag_point(GtkWidget* view, gint x, gint y) {
    const int s = std::max(1, gtk_widget_get_scale_factor(view));
    return Point{x * s, y * s};
}

// A drag that offers files (a URI list): the window takes those itself, as a desktop program takes
// files dropped from the file manager; any other drag (text, links) is left to the page.
GdkAtom file_list_target(GdkDragContext* context) {
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        // Atoms are interned, so equal names have equal atoms and no strings need comparing.
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) {
            return uri_list;
        }
    }
    return GDK_NONE;
}

}  // namespace

// The first motion of a drag reports enter and the later ones report over. TRUE claims the drag
// and keeps the signal from the web view's own handler; FALSE leaves the drag to it.
gboolean Windows::on_drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Win* w = link->area->find(link->id);
    if (w == nullptr || file_list_target(context) == GDK_NONE) {
        return FALSE;
    }
    DragDrop e;
    e.kind = w->drag_inside ? DragDrop::Kind::over : DragDrop::Kind::enter;
    e.position = drag_point(view, x, y);
    w->drag_inside = true;
    w->dropping = false;
    link->area->report(link->id, e);
    // Tells the source that a copy would be accepted here. A handler that claims the motion has to
    // answer with a status.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void Windows::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* link = static_cast<Link*>(data);
    // GTK sends leave before drop too: decide once the main loop is idle again.
    auto* again = new Link(*link);
    // The idle callback may run after the window is gone and its Link freed, so it gets a copy of
    // its own, which the unique_ptr deletes on each way out.
    g_idle_add(
        [](gpointer p) -> gboolean {
            std::unique_ptr<Link> l(static_cast<Link*>(p));
            Win* w = l->area->find(l->id);
            // Three cases send no leave: the window is gone, a drop is under way, or the drag has
            // already ended. In a drop the order is leave, drop, then this callback, which finds
            // dropping set and keeps quiet.
            if (w == nullptr || w->dropping || !w->drag_inside) {
                return G_SOURCE_REMOVE;
            }
            w->drag_inside = false;
            DragDrop e;
            e.kind = DragDrop::Kind::leave;
            l->area->report(l->id, e);
            return G_SOURCE_REMOVE;
        },
        again);
}

// The drop signal carries no data, only the offer. This asks for the URI list, and on_drag_data
// receives it and reports the drop.
gboolean Windows::on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                               gpointer data) {
    auto* link = static_cast<Link*>(data);
    Win* w = link->area->find(link->id);
    const GdkAtom target = file_list_target(context);
    if (w == nullptr || target == GDK_NONE) {
        return FALSE;
    }
    // Set before the request, because on_drag_data ignores data that arrives while this is false.
    w->dropping = true;
    gtk_drag_get_data(view, context, target, time);
    return TRUE;
}

// Data that arrives with no drop pending was requested by the web view, so it passes through
// untouched.
void Windows::on_drag_data(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* sel, guint, guint time, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Win* w = link->area->find(link->id);
    if (w == nullptr || !w->dropping) {
        return;
    }
    // The data was asked for by this window, not by the web view: keep it from the view.
    g_signal_stop_emission_by_name(view, "drag-data-received");
    w->dropping = false;
    w->drag_inside = false;
    DragDrop e;
    e.kind = DragDrop::Kind::drop;
    e.position = drag_point(view, x, y);
    if (gchar** uris = gtk_selection_data_get_uris(sel)) {
        for (gchar** u = uris; *u != nullptr; ++u) {
            if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                e.paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    // Ends the drag as a success without asking the source to delete its files, since this was a
    // copy. It comes before the report, so the source does not wait for the handler.
    gtk_drag_finish(context, TRUE, FALSE, time);
    link->area->report(link->id, e);
}

// The cast has no runtime check, so the platform's windows() must be the class defined above, as
// make_windows creates it. The window is borrowed, and an unknown id gives null.
GtkWindow* native_window(Platform& platform, WindowId id) {
    auto& area = static_cast<Windows&>(platform.windows());
    Win* w = area.find(id);
    return w == nullptr ? nullptr : GTK_WINDOW(w->window);
}

}  // namespace plat::gtk
