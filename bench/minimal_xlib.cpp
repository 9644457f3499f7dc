// The floor for showing a first frame: a dynamically linked Xlib program that maps a window of
// Plotvane's size and, on its exposure, puts one image of the same picture Plotvane shows (its
// menu bar and empty panel, 384 x 115, read raw from PICTURE: bench/picture_raw makes it), then
// waits to be killed. Without PICTURE it fills one rectangle in the panel's grey. WIDTH and
// HEIGHT give another size, for the picture at another scale.
//   minimal_xlib [PICTURE.raw [WIDTH HEIGHT]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int kWidth = argc == 4 ? std::atoi(argv[2]) : 384;
    const int kHeight = argc == 4 ? std::atoi(argv[3]) : 115;
    if (kWidth <= 0 || kHeight <= 0) return 1;
    std::vector<char> bytes(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(kHeight) * 4);
    char* pixels = bytes.data();
    const bool picture = argc >= 2;
    if (picture) {
        const int fd = open(argv[1], O_RDONLY);
        if (fd < 0 || read(fd, pixels, bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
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
