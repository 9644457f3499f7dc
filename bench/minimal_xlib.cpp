// The floor for showing a first frame: a dynamically linked Xlib program that maps a window of
// Plotvane's size and, on its exposure, puts one image of the same picture Plotvane shows (its
// menu bar and empty panel, 384 x 115, read raw from PICTURE: bench/picture_raw makes it), then
// waits to be killed. Without PICTURE it fills one rectangle in the panel's grey.
//   minimal_xlib [PICTURE.raw]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    constexpr int kWidth = 384;
    constexpr int kHeight = 115;
    static char pixels[kWidth * kHeight * 4];
    const bool picture = argc == 2;
    if (picture) {
        const int fd = open(argv[1], O_RDONLY);
        if (fd < 0 || read(fd, pixels, sizeof pixels) != static_cast<ssize_t>(sizeof pixels)) return 1;
        close(fd);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    XSelectInput(display, window, ExposureMask);
    XStoreName(display, window, "minimal");
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0x404040);
    XImage* image = picture ? XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0, pixels, kWidth, kHeight, 32, 0) : nullptr;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            if (image != nullptr) XPutImage(display, window, gc, image, 0, 0, 0, 0, kWidth, kHeight);
            else XFillRectangle(display, window, gc, 10, 29, 364, 76);
            XFlush(display);
        }
    }
}
