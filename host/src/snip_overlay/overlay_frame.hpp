#pragma once
// One frame of the snip overlay: the dimmed screenshot, the selection at full brightness inside a
// 2-pixel blue border, and, once a selection is made, the toolbar with its three labelled buttons.
#include <expected>
#include <string>
#include <string_view>

#include "platform/types.hpp"
#include "snip_overlay/overlay_state.hpp"
#include "snip_pin/pin_drawing.hpp"

namespace lirn::snip_overlay {

// Draws one label onto the frame, centred in `box` (clipped to the frame).
class LabelDrawer {
  public:
    virtual ~LabelDrawer() = default;
    virtual void draw_label(snip_pin::BgraFrame& frame, plat::Rect box, std::string_view text,
                            plat::Rgba color) = 0;
};

inline constexpr plat::Rgba kSelectionBorder{78, 161, 255, 255};
inline constexpr plat::Rgba kToolbarBackground{240, 240, 240, 255};
inline constexpr plat::Rgba kConfirmButton{78, 161, 255, 255};
inline constexpr plat::Rgba kOtherButton{224, 224, 224, 255};
inline constexpr plat::Rgba kConfirmLabel{255, 255, 255, 255};
inline constexpr plat::Rgba kOtherLabel{34, 34, 34, 255};
inline constexpr std::string_view kButtonLabels[3] = {"贴图", "重选", "取消"};

// The frame for the record, every pixel opaque. Error "CreateDIBSection 失败" when the frame cannot
// be allocated.
std::expected<snip_pin::BgraFrame, std::string> compose_snip_overlay_frame(
    const SnipOverlayState& state, LabelDrawer& labels);

}  // namespace lirn::snip_overlay
