// Text drawn into the host's own pixel buffers with Pango, in the desktop's interface font.
#include "platform/text.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

#include "platform/gtk/gtk_backend.hpp"

namespace plat::gtk {

// Reads the interface font once, when constructed, and uses that description for every later draw,
// so a font changed afterwards is not picked up. draw_centered wraps the caller's pixels in a
// cairo surface for the length of one call and keeps nothing of the canvas.
class Text final : public plat::Text {
  public:
    explicit Text(Platform&) {
        std::string name = "Sans 10";
        if (GtkSettings* settings = gtk_settings_get_default()) {
            gchar* font = nullptr;
            g_object_get(settings, "gtk-font-name", &font, nullptr);
            if (font != nullptr && *font != '\0')
                name = font;
            g_free(font);
        }
        font_ = pango_font_description_from_string(name.c_str());
    }
    ~Text() override { pango_font_description_free(font_); }

    Status draw_centered(BgraCanvas canvas, Rect box, std::string_view text, Rgba color) override {
        // Rows must be packed exactly as cairo expects for this format: a width of 100 needs a
        // stride of 400, and padded rows are refused.
        if (canvas.pixels == nullptr || canvas.width <= 0 || canvas.height <= 0 ||
            canvas.stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, canvas.width)) {
            return std::unexpected(std::string("the canvas cannot be drawn on"));
        }
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            canvas.pixels, CAIRO_FORMAT_ARGB32, canvas.width, canvas.height, canvas.stride);
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, box.position.x, box.position.y, box.size.width, box.size.height);
        cairo_clip(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font_);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        // Keeps line breaks in the text from starting new lines.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        // A box at x 10, 100 wide, with text 41 wide gives 10 + 29.5 = 39.5, floored to 39 so that
        // the text starts on a whole pixel. Text wider than the box sticks out evenly on both
        // sides and is cut by the clip.
        const double x = box.position.x + (box.size.width - logical.width) / 2.0 - logical.x;
        const double y = box.position.y + (box.size.height - logical.height) / 2.0 - logical.y;
        cairo_move_to(cr, std::floor(x), std::floor(y));
        cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0,
                              color.a / 255.0);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        // Cairo errors stick to the context, so one check covers all the drawing above, but it
        // must be read before the context is destroyed.
        const cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) {
            return std::unexpected(std::string(cairo_status_to_string(status)));
        }
        return {};
    }

  private:
    PangoFontDescription* font_ = nullptr;
};

std::unique_ptr<plat::Text> make_text(Platform& platform) {
    return std::make_unique<Text>(platform);
}

}  // namespace plat::gtk
