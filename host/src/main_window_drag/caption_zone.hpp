// The geometry of a caption drag: where a press on the page's own title bar counts, and where a
// maximised window lands when a drag restores it under the cursor.
#pragma once

#include <cstdint>

#include "platform/types.hpp"

namespace lirn::main_window_drag {

// Any DPI below 97 counts as 96.
int effective_dpi(int dpi);
int caption_zone_height(int dpi);   // 36 px at 96 DPI
int caption_right_margin(int dpi);  // 116 px at 96 DPI (the window buttons)
int caption_edge_border(int dpi);   // 8 px at 96 DPI (the resize border)

struct CaptionPress {
    int rel_x = 0;  // cursor minus the window's left
    int rel_y = 0;  // cursor minus the window's top
    int window_width = 0;
};

// A press while custom drag is on.
bool press_counts(const CaptionPress& press, int dpi);
// A press seen just after the mode was switched off: only inside the resize border, and only on
// the main window itself.
bool late_press_counts(const CaptionPress& press, int dpi, bool on_window_itself);

// The grip of a maximised window restored under the cursor: the cursor keeps its share of the
// width, and the top edge lands 16 px (at 96 DPI) above it.
plat::Point restored_grip(int cursor_x, int maximized_left, int maximized_width,
                          plat::Size restored, int dpi);

}  // namespace lirn::main_window_drag
