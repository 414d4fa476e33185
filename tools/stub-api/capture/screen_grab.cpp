#include "capture/screen_grab.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace lirn::stub_capture {
namespace {

// X errors arrive through a process-wide handler: the one request that may fail (attaching the
// segment, which a server on another machine or in another IPC namespace refuses) is checked
// through this flag.
bool x_error_seen = false;

int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

}  // namespace

std::expected<std::unique_ptr<ScreenGrab>, std::string> ScreenGrab::open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        return std::unexpected(std::string("cannot open the X display ") + (name ? name : ""));
    }
    auto grab = std::unique_ptr<ScreenGrab>(new ScreenGrab(display));
    if (grab->visual_->c_class != TrueColor && grab->visual_->c_class != DirectColor) {
        return std::unexpected("the X display's visual is not true-colour");
    }
    return grab;
}

ScreenGrab::ScreenGrab(Display* display)
    : display_(display),
      root_(DefaultRootWindow(display)),
      visual_(DefaultVisual(display, DefaultScreen(display))),
      depth_(DefaultDepth(display, DefaultScreen(display))),
      shm_ok_(XShmQueryExtension(display) == True) {
    XSetErrorHandler(note_x_error);
}

ScreenGrab::~ScreenGrab() {
    detach_segment();
    if (plain_image_ != nullptr) {
        XDestroyImage(plain_image_);
    }
    XCloseDisplay(display_);
}

bool ScreenGrab::attach_segment(int width, int height) {
    shm_image_ =
        XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                        &segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (shm_image_ == nullptr) {
        return false;
    }
    segment_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(shm_image_->bytes_per_line) * height,
               IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
        return false;
    }
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    shm_image_->data = segment_.shmaddr;
    segment_.readOnly = False;
    x_error_seen = false;
    const bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1) &&
                          XShmAttach(display_, &segment_) == True &&
                          (XSync(display_, False), !x_error_seen);
    // Marked for removal at once: the segment goes when both sides have detached, even if this
    // process is killed.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (segment_.shmaddr != reinterpret_cast<char*>(-1)) {
            shmdt(segment_.shmaddr);
        }
        shm_image_->data = nullptr;
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
        return false;
    }
    return true;
}

void ScreenGrab::detach_segment() {
    if (shm_image_ == nullptr) {
        return;
    }
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    shm_image_->data = nullptr;
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
}

ScreenImage ScreenGrab::image_of(XImage* image) const {
    ScreenImage out;
    out.pixels = reinterpret_cast<const std::uint8_t*>(image->data);
    out.stride = static_cast<std::size_t>(image->bytes_per_line);
    out.width = image->width;
    out.height = image->height;
    out.layout.bits_per_pixel = image->bits_per_pixel;
    out.layout.msb_first = image->byte_order == MSBFirst;
    out.layout.red_mask = static_cast<std::uint32_t>(visual_->red_mask);
    out.layout.green_mask = static_cast<std::uint32_t>(visual_->green_mask);
    out.layout.blue_mask = static_cast<std::uint32_t>(visual_->blue_mask);
    return out;
}

std::expected<ScreenImage, std::string> ScreenGrab::grab() {
    if (plain_image_ != nullptr) {
        XDestroyImage(plain_image_);
        plain_image_ = nullptr;
    }
    XWindowAttributes root{};
    if (XGetWindowAttributes(display_, root_, &root) == 0 || root.width < 1 || root.height < 1) {
        return std::unexpected("cannot read the root window's size");
    }
    if (shm_image_ != nullptr &&
        (shm_image_->width != root.width || shm_image_->height != root.height)) {
        detach_segment();  // the screen changed size
    }
    if (shm_ok_ && shm_image_ == nullptr && !attach_segment(root.width, root.height)) {
        shm_ok_ = false;
    }
    if (shm_image_ != nullptr) {
        x_error_seen = false;
        if (XShmGetImage(display_, root_, shm_image_, 0, 0, AllPlanes) == True && !x_error_seen) {
            return image_of(shm_image_);
        }
        detach_segment();
        shm_ok_ = false;
    }
    x_error_seen = false;
    plain_image_ = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(root.width),
                             static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    if (plain_image_ == nullptr || x_error_seen) {
        return std::unexpected("the X server refused to hand over the screen");
    }
    return image_of(plain_image_);
}

}  // namespace lirn::stub_capture
