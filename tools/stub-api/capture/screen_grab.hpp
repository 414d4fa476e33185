#pragma once
// The X display's root window read into memory: through a shared-memory segment (MIT-SHM) where
// the server offers one, else with a plain GetImage over the connection.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "capture/scanlines.hpp"

namespace lirn::stub_capture {

// A grabbed screen, valid until the next grab.
struct ScreenImage {
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
    PixelLayout layout;
};

class ScreenGrab {
  public:
    // Opens the display named by $DISPLAY.
    static std::expected<std::unique_ptr<ScreenGrab>, std::string> open();
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    std::expected<ScreenImage, std::string> grab();
    bool shared_memory() const { return shm_ok_; }

  private:
    explicit ScreenGrab(Display* display);
    bool attach_segment(int width, int height);
    void detach_segment();
    ScreenImage image_of(XImage* image) const;

    Display* display_;
    Window root_;
    Visual* visual_;
    int depth_;
    bool shm_ok_;  // the extension is there and attaching has not failed
    XShmSegmentInfo segment_{};
    XImage* shm_image_ = nullptr;
    XImage* plain_image_ = nullptr;  // the last GetImage answer, freed at the next grab
};

}  // namespace lirn::stub_capture
