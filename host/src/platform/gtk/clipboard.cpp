// The clipboard through GTK: the picture is handed over as a pixbuf and offered in every image
// format GTK knows.
#include "platform/clipboard.hpp"

#include <gtk/gtk.h>

#include <cstring>
#include <limits>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/platform.hpp"

namespace plat::gtk {
namespace {

// Puts a picture on the desktop clipboard, starting either from raw RGBA pixels or from the bytes
// of an encoded image. Both routes build a GdkPixbuf and meet in one helper, which marks the
// content as storable so that a clipboard manager may keep it after this program ends. The helper
// takes over no reference: GTK adds its own, and each caller releases what it created on success
// and failure alike.
Status set_pixbuf(GdkPixbuf* pixbuf) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr)
        return std::unexpected("no clipboard");
    gtk_clipboard_set_image(clipboard, pixbuf);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return {};
}

class Clipboard final : public plat::Clipboard {
  public:
    explicit Clipboard(Platform&) {}

    Status write_image(const ClipboardImage& image) override {
        // The product is taken in 64 bits, and the limits below keep both sizes and the row stride
        // within the int parameters of GdkPixbuf. A 2 by 3 picture needs exactly 24 bytes, in rows
        // of 8.
        const std::uint64_t expected = std::uint64_t(image.width) * image.height * 4;
        if (image.width == 0 || image.height == 0 || image.rgba.size() != expected ||
            image.width > std::numeric_limits<int>::max() / 4 ||
            image.height > std::uint32_t(std::numeric_limits<int>::max())) {
            return std::unexpected("invalid image for the clipboard");
        }
        GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                      int(image.height), int(image.width * 4));
        g_bytes_unref(bytes);
        if (pixbuf == nullptr)
            return std::unexpected("cannot make a picture for the clipboard");
        auto status = set_pixbuf(pixbuf);
        g_object_unref(pixbuf);
        return status;
    }

    Status write_encoded_image(const std::vector<std::uint8_t>& data) override {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GError* error = nullptr;
        const bool ok = gdk_pixbuf_loader_write(loader, data.data(), data.size(), &error) &&
                        gdk_pixbuf_loader_close(loader, &error);
        if (!ok) {
            std::string text = error ? error->message : "cannot decode the picture";
            if (error)
                g_error_free(error);
            gdk_pixbuf_loader_close(loader, nullptr);
            g_object_unref(loader);
            return std::unexpected(text);
        }
        // The pixbuf belongs to the loader, so the loader is released only after the clipboard has
        // taken its own reference.
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        Status status = pixbuf ? set_pixbuf(pixbuf) : std::unexpected("cannot decode the picture");
        g_object_unref(loader);
        return status;
    }
};

}  // namespace

std::unique_ptr<plat::Clipboard> make_clipboard(Platform& platform) {
    return std::make_unique<Clipboard>(platform);
}

}  // namespace plat::gtk
