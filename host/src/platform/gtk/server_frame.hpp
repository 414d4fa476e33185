// A popup's picture held by the X server: a pixmap the window is painted from, filled through a
// shared-memory segment of the popup's own. Handing a frame over this way takes one copy, as
// cairo's own upload does, but the memory goes back to the system when the popup goes; cairo's
// shared upload pools are eight times the largest picture and stay while anything else in the
// process still draws through them.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

namespace plat::gtk {

class ServerFrame {
  public:
    // `window` must be realized and stay so while this lives.
    explicit ServerFrame(GtkWidget* window);
    ~ServerFrame();
    ServerFrame(const ServerFrame&) = delete;
    ServerFrame& operator=(const ServerFrame&) = delete;

    // Copies a frame (premultiplied B, G, R, A, `width` × `height`, rows top-down) to the server.
    // False when the display has no shared memory for us (a remote display, the extension turned
    // off) or the server refused it: the caller then paints from its own memory.
    bool upload(const std::uint8_t* pixels, int width, int height);

    // The last uploaded frame as a cairo source (null before the first upload).
    cairo_surface_t* surface() const;

  private:
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace plat::gtk
