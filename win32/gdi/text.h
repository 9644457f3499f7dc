// One sans-serif face for the caption, the menu bar and message boxes, through FreeType.
#ifndef PLOTVANE_WIN32_GDI_TEXT_H
#define PLOTVANE_WIN32_GDI_TEXT_H

#include <string_view>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace win32::gdi {

// Advance width of a line of text in pixels. Without a font it is estimated, so layouts still
// work and boxes are drawn without text.
int text_width(std::string_view text);

// Height of a line: ascent plus descent.
int line_height();

// Draws one line with its top-left corner at `top_left`, blended over what is there.
void draw_text(Framebuffer& fb, Point top_left, std::string_view text, Pixel color, const Rect& clip);

// Draws the text centred vertically in `box`, starting `inset` pixels from its left.
void draw_text_in(Framebuffer& fb, const Rect& box, int inset, std::string_view text, Pixel color);

}  // namespace win32::gdi

#endif
