// The Xlib and MIT-SHM calls the X11 host makes, through a table filled from libX11 and
// libXext when that host is chosen: a program on Wayland, or the headless tool, never loads
// them. libXext is loaded only when a picture is large enough for shared memory; without it the
// host presents by XPutImage.
#ifndef PLOTVANE_WIN32_HOST_X11_CALLS_H
#define PLOTVANE_WIN32_HOST_X11_CALLS_H

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <string>

#define PLOTVANE_XLIB_CALLS(CALL) \
    CALL(XkbIgnoreExtension) \
    CALL(XOpenDisplay) \
    CALL(XIconifyWindow) \
    CALL(XGrabPointer) \
    CALL(XGrabKeyboard) \
    CALL(XUngrabPointer) \
    CALL(XUngrabKeyboard) \
    CALL(XSendEvent) \
    CALL(XGetWindowProperty) \
    CALL(XCloseDisplay) \
    CALL(XSync) \
    CALL(XChangeProperty) \
    CALL(XFree) \
    CALL(XFlush) \
    CALL(XBell) \
    CALL(XSetWMNormalHints) \
    CALL(XSelectInput) \
    CALL(XPutImage) \
    CALL(XNextEvent) \
    CALL(XFreeGC) \
    CALL(XFillRectangle) \
    CALL(XDestroyWindow) \
    CALL(XCreateImage) \
    CALL(XCreateGC) \
    CALL(XCheckIfEvent) \
    CALL(XTranslateCoordinates) \
    CALL(XQueryPointer) \
    CALL(XQueryTree) \
    CALL(XGetInputFocus) \
    CALL(XMoveResizeWindow) \
    CALL(XResizeWindow) \
    CALL(XSetWMHints) \
    CALL(XStringListToTextProperty) \
    CALL(XStoreName) \
    CALL(XSetWMProtocols) \
    CALL(XSetWMClientMachine) \
    CALL(XSetTransientForHint) \
    CALL(XSetInputFocus) \
    CALL(XSetIOErrorHandler) \
    CALL(XSetForeground) \
    CALL(XSetErrorHandler) \
    CALL(XSetClassHint) \
    CALL(XResourceManagerString) \
    CALL(XPutBackEvent) \
    CALL(XPending) \
    CALL(XPeekEvent) \
    CALL(XMapWindow) \
    CALL(XMapRaised) \
    CALL(XLookupKeysym) \
    CALL(XRefreshKeyboardMapping) \
    CALL(XKeysymToString) \
    CALL(XListPixmapFormats) \
    CALL(XInternAtoms) \
    CALL(XGetWindowAttributes) \
    CALL(XGetVisualInfo) \
    CALL(XFreeColormap) \
    CALL(XEventsQueued) \
    CALL(XCreateWindow) \
    CALL(XCreateColormap) \
    CALL(XrmInitialize) \
    CALL(XrmGetStringDatabase) \
    CALL(XrmGetResource) \
    CALL(XrmDestroyDatabase)

#define PLOTVANE_XEXT_CALLS(CALL) \
    CALL(XShmQueryExtension) \
    CALL(XShmPutImage) \
    CALL(XShmDetach) \
    CALL(XShmCreateImage) \
    CALL(XShmAttach)

namespace win32::host::x11 {

struct Calls {
#define PLOTVANE_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    PLOTVANE_XLIB_CALLS(PLOTVANE_CALL_MEMBER)
    PLOTVANE_XEXT_CALLS(PLOTVANE_CALL_MEMBER)
#undef PLOTVANE_CALL_MEMBER
};

extern Calls xlib;

// Fills `xlib` with the libX11 calls once; false, with the reason in `error`, when libX11
// cannot serve.
bool load_calls(std::string& error);
// The MIT-SHM calls, loaded on first use; false when libXext cannot serve.
bool load_shared_memory_calls();

}  // namespace win32::host::x11

#endif
