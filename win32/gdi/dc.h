// Device contexts: a framebuffer, an origin, a clip rectangle and the selected objects.
#ifndef PLOTVANE_WIN32_GDI_DC_H
#define PLOTVANE_WIN32_GDI_DC_H

#include <windows.h>

#include <memory>

#include "win32/gdi/framebuffer.h"
#include "win32/gdi/objects.h"
#include "win32/geometry.h"

namespace win32::gdi {

struct DeviceContext {
    std::shared_ptr<Framebuffer> framebuffer;
    Point origin;  // where the DC's (0, 0) lies in the framebuffer
    Rect clip;     // framebuffer coordinates
    Object* pen;
    Object* brush;
    // An erase not written yet: the fill that usually follows covers most of it, so each pixel
    // is written once. Any other drawing, and closing the DC, writes it first.
    Rect pending_erase;
    Pixel pending_color = 0;
};

// Whether erases wait for the next fill (on by default; tests compare both ways).
void set_deferred_erase(bool on);

// Erases the DC's clip rectangle with `color`, now or deferred.
void erase(DeviceContext& dc, Pixel color);
// Writes a deferred erase out.
void flush_erase(DeviceContext& dc);

// A DC drawing into `framebuffer` with its (0, 0) at `origin`, clipped to `clip`.
HDC open_dc(std::shared_ptr<Framebuffer> framebuffer, Point origin, Rect clip);
void close_dc(HDC hdc);
DeviceContext* find_dc(HDC hdc);

// A DC-space rectangle in framebuffer coordinates, clamped so that no far-out coordinate can
// overflow; inverted rectangles are mirrored as the platform does (left 10, right 5 covers
// columns 6 to 10).
Rect to_framebuffer(const DeviceContext& dc, const RECT& rect);

void fill_with_brush(DeviceContext& dc, const RECT& rect, const Object& brush);

}  // namespace win32::gdi

#endif
