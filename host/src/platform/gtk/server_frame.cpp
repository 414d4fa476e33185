#include "platform/gtk/server_frame.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

// After our headers: Xlib defines macros (Status, …) that clash with our names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#undef Status

namespace plat::gtk {

struct ServerFrame::Server {
    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    XShmSegmentInfo shm{};  // shmid -1 while there is no segment
    std::size_t capacity = 0;
    bool put_pending = false;  // the server may still be reading the segment
    Pixmap pixmap = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;
    cairo_surface_t* surface = nullptr;

    ~Server() {
        drop_pixmap();
        drop_segment();
    }

    void drop_pixmap() {
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        if (gc != nullptr) {
            XFreeGC(display, gc);
            gc = nullptr;
        }
        if (pixmap != 0) {
            XFreePixmap(display, pixmap);
            pixmap = 0;
        }
        width = height = 0;
    }

    void drop_segment() {
        if (shm.shmid == -1)
            return;
        // The segment was marked for removal when it was made: it is freed once the server has
        // let go of it too.
        XShmDetach(display, &shm);
        XFlush(display);
        shmdt(shm.shmaddr);
        shm = {};
        shm.shmid = -1;
        capacity = 0;
        put_pending = false;
    }

    bool ensure_segment(std::size_t bytes) {
        if (capacity >= bytes)
            return true;
        drop_segment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id == -1)
            return false;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        shm.shmid = id;
        shm.shmaddr = static_cast<char*>(address);
        shm.readOnly = False;
        gdk_x11_display_error_trap_push(gdk_display);
        const bool attached = XShmAttach(display, &shm) != 0;
        XSync(display, False);
        const bool refused = gdk_x11_display_error_trap_pop(gdk_display) != 0;
        // From here the segment lives only as long as its attachments.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached || refused) {
            shmdt(shm.shmaddr);
            shm = {};
            shm.shmid = -1;
            return false;
        }
        capacity = bytes;
        return true;
    }

    bool ensure_pixmap(int w, int h) {
        if (pixmap != 0 && w == width && h == height)
            return true;
        drop_pixmap();
        pixmap = XCreatePixmap(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               static_cast<unsigned>(depth));
        gc = XCreateGC(display, pixmap, 0, nullptr);
        surface = cairo_xlib_surface_create(display, pixmap, visual, w, h);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            drop_pixmap();
            return false;
        }
        width = w;
        height = h;
        return true;
    }
};

ServerFrame::ServerFrame(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window))
        return;
    GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    if (XShmQueryExtension(display) == 0)
        return;
    GdkVisual* visual = gdk_window_get_visual(gdk_window);
    // Frames are 32 bits a pixel, B, G, R, A in memory: the window's visual must read them so.
    if (gdk_visual_get_depth(visual) < 24)
        return;
    server_ = std::make_unique<Server>();
    server_->gdk_display = gdk_display;
    server_->display = display;
    server_->window = gdk_x11_window_get_xid(gdk_window);
    server_->visual = gdk_x11_visual_get_xvisual(visual);
    server_->depth = gdk_visual_get_depth(visual);
    server_->shm.shmid = -1;
}

ServerFrame::~ServerFrame() = default;

bool ServerFrame::upload(const std::uint8_t* pixels, int width, int height) {
    if (!server_ || width <= 0 || height <= 0)
        return false;
    Server& s = *server_;
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The previous frame may still be on its way from the segment into the pixmap.
    if (s.put_pending) {
        XSync(s.display, False);
        s.put_pending = false;
    }
    if (!s.ensure_segment(bytes) || !s.ensure_pixmap(width, height)) {
        server_.reset();  // this display will not take frames this way; the caller paints them
        return false;
    }
    XImage* image =
        XShmCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, s.shm.shmaddr,
                        &s.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr || image->bits_per_pixel != 32 || image->bytes_per_line != width * 4) {
        if (image != nullptr)
            XDestroyImage(image);
        server_.reset();
        return false;
    }
    std::memcpy(s.shm.shmaddr, pixels, bytes);
    XShmPutImage(s.display, s.pixmap, s.gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    XFlush(s.display);
    s.put_pending = true;
    XDestroyImage(image);  // the structure only: its data is the segment
    cairo_surface_mark_dirty(s.surface);
    return true;
}

cairo_surface_t* ServerFrame::surface() const {
    return server_ ? server_->surface : nullptr;
}

}  // namespace plat::gtk
