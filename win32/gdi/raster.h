// The drawing primitives every GDI call ends in; each clips to one rectangle.
#ifndef PLOTVANE_WIN32_GDI_RASTER_H
#define PLOTVANE_WIN32_GDI_RASTER_H

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace win32::gdi {

// Fills the half-open rect, clipped; the caller has already normalised it.
void fill_rect(Framebuffer& fb, const Rect& rect, const Rect& clip, Pixel color);

// `inner` in `inner_color` and the rest of `outer` in `outer_color`, row by row in one pass: an
// erase and the fill that covers most of it, each pixel written once and each row's cache lines
// touched once, however large the picture.
void fill_framed_rect(Framebuffer& fb, const Rect& outer, const Rect& inner, const Rect& clip, Pixel outer_color,
                      Pixel inner_color);

// A 1-pixel solid segment from `from` to `to`, both shifted by `origin`: the start pixel lit, the
// end point not. Coordinates may lie anywhere in the 32-bit range; only the part inside the clip
// is stepped through.
void draw_segment(Framebuffer& fb, Point from, Point to, Point origin, const Rect& clip, Pixel color);

}  // namespace win32::gdi

#endif
