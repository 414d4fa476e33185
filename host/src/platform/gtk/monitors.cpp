// Monitors as GDK sees them, converted to physical pixels.
#include "platform/monitors.hpp"

#include "platform/fmt.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace plat::gtk {
namespace {

// GDK reports geometry and work area in scaled units, so position and size are both multiplied by
// this monitor's own factor: 1280x720 at scale 2 becomes 2560x1440. The factor is held at 1 or
// more so the products cannot collapse to zero.
Monitor to_monitor(GdkMonitor* m, int index) {
    const int s = std::max(1, gdk_monitor_get_scale_factor(m));
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    Monitor out;
    const char* model = gdk_monitor_get_model(m);
    // A null or empty model falls back to the position in GDK's list, so index 1 gives
    // "monitor-1".
    out.name = model != nullptr && *model != '\0' ? model : plat::fmt("monitor-{}", index);
    out.bounds = Rect{{g.x * s, g.y * s}, {g.width * s, g.height * s}};
    out.work_area = Rect{{w.x * s, w.y * s}, {w.width * s, w.height * s}};
    out.scale_factor = s;
    return out;
}

// Finds the list position by comparing pointers. A monitor that is not in the list gets 0, so the
// result alone does not prove a match.
int index_of(GdkDisplay* d, GdkMonitor* m) {
    for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
        if (gdk_display_get_monitor(d, i) == m) {
            return i;
        }
    }
    return 0;
}

}  // namespace

class Monitors final : public plat::Monitors {
  public:
    explicit Monitors(Platform& platform) : platform_(platform) {}

    std::vector<Monitor> all() const override {
        std::vector<Monitor> out;
        GdkDisplay* d = gdk_display_get_default();
        for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
            out.push_back(to_monitor(gdk_display_get_monitor(d, i), i));
        }
        return out;
    }

    std::optional<Monitor> primary() const override {
        GdkDisplay* d = gdk_display_get_default();
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        if (m == nullptr && gdk_display_get_n_monitors(d) > 0) {
            m = gdk_display_get_monitor(d, 0);  // no primary set (Xvfb, some set-ups): the first
        }
        if (m == nullptr) {
            return std::nullopt;
        }
        return to_monitor(m, index_of(d, m));
    }

    // Tests physical bounds in GDK's order and returns the first match; a point outside them all
    // gives an empty result, with no nearest-monitor fallback.
    std::optional<Monitor> at_point(Point p) const override {
        for (const auto& m : all()) {
            if (m.bounds.contains(p)) {
                return m;
            }
        }
        return std::nullopt;
    }

    // An unknown window, one without a GdkWindow yet, or one GDK cannot place falls through to
    // primary(), which may itself be empty.
    std::optional<Monitor> of_window(WindowId id) const override {
        GtkWindow* w = native_window(platform_, id);
        GdkDisplay* d = gdk_display_get_default();
        if (w != nullptr) {
            if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
                if (GdkMonitor* m = gdk_display_get_monitor_at_window(d, gdk)) {
                    return to_monitor(m, index_of(d, m));
                }
            }
        }
        return primary();
    }

  private:
    Platform& platform_;
};

std::unique_ptr<plat::Monitors> make_monitors(Platform& platform) {
    return std::make_unique<Monitors>(platform);
}

}  // namespace plat::gtk
