// Text for the caption, the menu bar and message boxes: DejaVu Sans, regular and bold, built in.
#ifndef PLOTVANE_WIN32_GDI_TEXT_H
#define PLOTVANE_WIN32_GDI_TEXT_H

#include <string_view>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace win32::gdi {

// Captions are bold, as the platform's caption font is; everything else is regular.
enum class Weight { regular, bold };

// Advance width of a line of text in pixels.
int text_width(std::string_view text, Weight weight = Weight::regular);

// Height of a line: ascent plus descent (the same for both weights).
int line_height();
// From a line's top to its baseline.
int ascent();

// Draws one line with its top-left corner at `top_left`, blended over what is there.
void draw_text(Framebuffer& fb, Point top_left, std::string_view text, Pixel color, const Rect& clip,
               Weight weight = Weight::regular);

// Draws the text centred vertically in `box`, starting `inset` pixels from its left.
void draw_text_in(Framebuffer& fb, const Rect& box, int inset, std::string_view text, Pixel color,
                  Weight weight = Weight::regular);

}  // namespace win32::gdi

#endif
