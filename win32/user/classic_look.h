// The classic look shared by the frame, the menu bar and message boxes: colours and 3D edges.
#ifndef PLOTVANE_WIN32_USER_CLASSIC_LOOK_H
#define PLOTVANE_WIN32_USER_CLASSIC_LOOK_H

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace win32::user {

inline constexpr gdi::Pixel kFace = gdi::rgb(192, 192, 192);
inline constexpr gdi::Pixel kHighlight = gdi::rgb(255, 255, 255);
inline constexpr gdi::Pixel kShadow = gdi::rgb(128, 128, 128);
inline constexpr gdi::Pixel kDarkShadow = gdi::rgb(0, 0, 0);
inline constexpr gdi::Pixel kText = gdi::rgb(0, 0, 0);
inline constexpr gdi::Pixel kSelection = gdi::rgb(0, 0, 128);  // also the active caption
inline constexpr gdi::Pixel kSelectedText = gdi::rgb(255, 255, 255);
inline constexpr gdi::Pixel kInactiveCaption = gdi::rgb(128, 128, 128);
inline constexpr gdi::Pixel kInactiveCaptionText = gdi::rgb(192, 192, 192);

// A raised 3D edge two pixels deep, as classic buttons and frames have.
void draw_raised_edge(gdi::Framebuffer& fb, const Rect& r);

enum class CaptionButton { close, maximise, restore, minimise };
// A caption box with its glyph: raised, or sunken with the glyph a pixel down and right while
// it is pressed; greyed, its glyph embossed.
void draw_caption_button(gdi::Framebuffer& fb, const Rect& box, CaptionButton kind, bool pressed = false,
                         bool greyed = false);

// The caption box's glyph alone, its top-left corner at `at` (as the window menu shows it).
void draw_caption_glyph(gdi::Framebuffer& fb, Point at, CaptionButton kind, gdi::Pixel color);

// A sunken 3D edge, as a pressed button has.
void draw_sunken_edge(gdi::Framebuffer& fb, const Rect& r);

}  // namespace win32::user

#endif
