#pragma once
// The snip overlay's record, its selection and toolbar geometry, and the dimmed background.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "snip_pin/image.hpp"

namespace lirn::snip_overlay {

enum class SnipOverlayMode : std::uint8_t {
    Idle = 0,       // no selection; the next left press starts one
    Selecting = 1,  // the left button is held; moves rebuild the selection
    Selected = 2,   // a selection was released; the toolbar is shown and Enter confirms
};

// A rectangle in image pixels (= the overlay's client pixels).
struct Selection {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct SnipOverlayState {
    std::string session_id;
    snip_pin::RgbaImage source;        // the screenshot, R, G, B, A
    std::vector<std::uint8_t> dimmed;  // B, G, R, A: every colour × 165 / 255, opaque
    plat::WindowId hwnd = 0;
    std::optional<plat::Point> drag_anchor;
    std::optional<Selection> selection;
    plat::Point origin;  // the virtual screen's top-left corner when the overlay opened
    SnipOverlayMode mode = SnipOverlayMode::Idle;

    std::int32_t image_width() const { return static_cast<std::int32_t>(source.width); }
    std::int32_t image_height() const { return static_cast<std::int32_t>(source.height); }
};

inline constexpr std::int32_t kToolbarWidth = 248;
inline constexpr std::int32_t kToolbarHeight = 52;
inline constexpr std::int32_t kToolbarGap = 8;
inline constexpr std::int32_t kButtonWidth = 72;
inline constexpr std::int32_t kButtonHeight = 36;
inline constexpr std::int32_t kButtonPitch = 80;  // buttons are drawn 80 px apart
inline constexpr std::int32_t kButtonZone = 82;   // but clicks are told apart in 82 px zones
inline constexpr int kButtonConfirm = 0;          // "贴图"
inline constexpr int kButtonReselect = 1;         // "重选"
inline constexpr int kButtonCancel = 2;           // "取消"

// The selection spanned by the anchor and a point, clamped to a W × H image; absent unless it is
// more than 1 pixel wide and high.
std::optional<Selection> rebuild_selection(plat::Point anchor, plat::Point point, std::int32_t W,
                                           std::int32_t H);

// The toolbar's top-left corner for a present selection: below it when it fits, else above it;
// flush with the image's right edge when it would stick out.
plat::Point snip_toolbar_origin(const Selection& selection, std::int32_t W, std::int32_t H);

bool snip_toolbar_contains(const Selection& selection, std::int32_t W, std::int32_t H,
                           std::int32_t px, std::int32_t py);

// The button a point of the toolbar belongs to (0, 1 or 2); absent outside the toolbar.
std::optional<int> snip_toolbar_button_at(const Selection& selection, std::int32_t W,
                                          std::int32_t H, std::int32_t px, std::int32_t py);

// The rectangle button `index` is drawn in (not clipped to the image).
plat::Rect snip_toolbar_button_rect(const Selection& selection, std::int32_t W, std::int32_t H,
                                    int index);

// B, G, R, A bytes of the dimmed screenshot: each colour × 165 div 255, alpha 255.
std::vector<std::uint8_t> build_dimmed(const snip_pin::RgbaImage& source);

}  // namespace lirn::snip_overlay
