// Tells when a frame reaches the screen. A benchmark page shows a small square marker
// (bench/pageFrames.ts) and gives it a new colour in each frame it wants timed; this program finds
// the marker in an X window by its first colour, then prints the marker's new colour with the
// wall-clock time each time the X server draws it changed: the moment that frame's pixels are on
// screen, whichever engine drew them. The X server reports drawing through the DAMAGE extension;
// pixels are read back only when a drawn area covers the marker.
// Usage: bench_frame_watch <window id> <rrggbb>
// Prints "ready <x> <y>" once it has found the marker (the pixel it reads, inside its corner), then
// "frame <rrggbb> <µs since the epoch>" per change, until it is ended.
// bench-deps: PkgConfig::FRAME_WATCH
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

long long wall_clock_us() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

bool window_gone = false;

int on_x_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable ||
        error->error_code == BadMatch) {
        window_gone = true;
    }
    return 0;
}

std::optional<unsigned long> read_pixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

bool covers(const XRectangle& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

struct Point {
    int x = 0;
    int y = 0;
};

// The marker's top-left pixel: the first pixel of its colour, row by row.
std::optional<Point> find_colour(Display* display, Window window, unsigned long colour) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    std::optional<Point> found;
    for (int y = 0; y < attributes.height && !found; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            if ((XGetPixel(image, x, y) & 0xffffff) == colour) {
                found = Point{x, y};
                break;
            }
        }
    }
    XDestroyImage(image);
    return found;
}

// Well inside the marker (8 × 8 pixels), away from any smoothed edge.
constexpr int kMarkerInset = 3;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window id> <rrggbb>\n", argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const unsigned long first_colour = std::strtoul(argv[2], nullptr, 16);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "frame_watch: cannot open the display\n");
        return 1;
    }
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "frame_watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(on_x_error);
    // Every drawn rectangle is reported, so none that covers the marker is merged away.
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    if (window_gone) {
        std::fprintf(stderr, "frame_watch: no window 0x%lx\n", window);
        return 1;
    }

    std::optional<Point> marker = find_colour(display, window, first_colour);
    std::optional<unsigned long> last;
    auto on_marker_found = [&] {
        marker->x += kMarkerInset;
        marker->y += kMarkerInset;
        last = read_pixel(display, window, marker->x, marker->y);
        std::printf("ready %d %d\n", marker->x, marker->y);
        std::fflush(stdout);
    };
    if (marker) {
        on_marker_found();
    }

    while (!window_gone) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != damage_event + XDamageNotify) {
            continue;
        }
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const long long seen_at = wall_clock_us();
        if (!marker) {
            marker = find_colour(display, window, first_colour);
            if (marker) {
                on_marker_found();
            }
            continue;
        }
        if (!covers(notify.area, marker->x, marker->y)) {
            continue;
        }
        const std::optional<unsigned long> pixel =
            read_pixel(display, window, marker->x, marker->y);
        if (pixel && pixel != last) {
            last = pixel;
            std::printf("frame %06lx %lld\n", *pixel, seen_at);
            std::fflush(stdout);
        }
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
