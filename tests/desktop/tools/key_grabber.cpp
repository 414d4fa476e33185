// A test tool that holds a key as another program would: grabs it on the root window of $DISPLAY
// (every lock-key combination) and prints "ready" once the grab is in place, then waits.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: lirn-test-key-grabber <keysym name>\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("lirn-test-key-grabber: cannot open the display\n", stderr);
        return 1;
    }
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    if (code == 0) {
        std::fputs("lirn-test-key-grabber: unknown key\n", stderr);
        return 1;
    }
    for (unsigned lock :
         {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
        XGrabKey(display, code, lock, DefaultRootWindow(display), False, GrabModeAsync,
                 GrabModeAsync);
    }
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
