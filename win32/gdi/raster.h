// The drawing primitives every GDI call ends in; each clips to one rectangle. Coordinates are
// logical pixels; each primitive draws the framebuffer's device pixels at its scale.
#ifndef PLOTVANE_WIN32_GDI_RASTER_H
#define PLOTVANE_WIN32_GDI_RASTER_H

#include <cstdint>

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

// How a pen draws: its width in pixels, and for a one-pixel pen its dashes, a pattern of
// `period` pixels (bit i set: pixel i drawn; period 0: solid).
struct PenStroke {
    int width = 1;
    std::uint32_t pattern = 0;
    int period = 0;
};

// A segment from `from` to `to`, both shifted by `origin`: the start pixel lit, the end point
// not. Coordinates may lie anywhere in the 32-bit range; only the part inside the clip is stepped
// through. The line is stepped in device pixels between the scaled points; a one-pixel pen is a
// square of round(scale) device pixels, the same at every place, and a wider pen draws a round
// dot of its scaled width at every pixel of the line. A dashed one goes on from `phase`, the
// logical pixels its pattern already took, which it moves on.
void draw_segment(Framebuffer& fb, Point from, Point to, Point origin, const Rect& clip, Pixel color,
                  const PenStroke& stroke = {}, int* phase = nullptr);

}  // namespace win32::gdi

#endif
