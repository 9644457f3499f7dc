// The floor for showing a first frame: a dynamically linked Xlib program that maps a window of
// Plotvane's size and fills one rectangle in the panel's grey, then waits to be killed.
#include <X11/Xlib.h>
#include <unistd.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 384, 115, 0, 0, 0);
    XSelectInput(display, window, ExposureMask);
    XStoreName(display, window, "minimal");
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0x404040);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XFillRectangle(display, window, gc, 10, 29, 364, 76);
            XFlush(display);
        }
    }
}
