/*
 * Paints two-pixel 3D edges and caption boxes straight into the framebuffer, using nothing but
 * filled rectangles. A box is built from the bottom up, face colour, then edge, then glyph, so
 * each step covers what lies under it. The raised and sunken edges share one routine and differ
 * only in the four colours they hand it. No state is kept: the caller says on each call whether a
 * box is pressed or greyed.
 */
#include "win32/user/classic_look.h"

#include "win32/gdi/raster.h"

namespace win32::user {

namespace {

// A 3D edge two pixels deep: an outer and an inner ring, each lit on its top and left sides and
// shaded on its bottom and right ones.
void draw_edge(gdi::Framebuffer& fb, const Rect& r, gdi::Pixel outer_lit, gdi::Pixel outer_shade, gdi::Pixel inner_lit,
               gdi::Pixel inner_shade)
{
    // The shaded sides come last and so win the two corners they share with the lit ones, top
    // right and bottom left.
    const auto ring = [&fb](const Rect& q, gdi::Pixel lit, gdi::Pixel shade) {
        gdi::fill_rect(fb, {q.left, q.top, q.right, q.top + 1}, fb.bounds(), lit);
        gdi::fill_rect(fb, {q.left, q.top, q.left + 1, q.bottom}, fb.bounds(), lit);
        gdi::fill_rect(fb, {q.left, q.bottom - 1, q.right, q.bottom}, fb.bounds(), shade);
        gdi::fill_rect(fb, {q.right - 1, q.top, q.right, q.bottom}, fb.bounds(), shade);
    };
    ring(r, outer_lit, outer_shade);
    const Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // A rectangle two pixels wide or high has no room for a second ring: its inner rectangle is
    // empty and is skipped.
    if (!inner.empty()) ring(inner, inner_lit, inner_shade);
}

}  // namespace

void draw_raised_edge(gdi::Framebuffer& fb, const Rect& r) { draw_edge(fb, r, kFace, kDarkShadow, kHighlight, kShadow); }

void draw_sunken_edge(gdi::Framebuffer& fb, const Rect& r) { draw_edge(fb, r, kDarkShadow, kHighlight, kShadow, kFace); }

void draw_caption_button(gdi::Framebuffer& fb, const Rect& box, CaptionButton kind, bool pressed, bool greyed)
{
    const auto fill = [&fb](const Rect& r, gdi::Pixel color) { gdi::fill_rect(fb, r, fb.bounds(), color); };
    // Filling the whole box first wipes the glyph of the previous state, which sits a pixel away
    // when the pressed state changes.
    fill(box, kFace);
    if (pressed) {
        draw_sunken_edge(fb, box);
    } else {
        draw_raised_edge(fb, box);
    }
    const Point at{box.left + 4 + (pressed ? 1 : 0), box.top + 3 + (pressed ? 1 : 0)};
    if (greyed) {
        // Embossed, as greyed menu items are.
        draw_caption_glyph(fb, {at.x + 1, at.y + 1}, kind, kHighlight);
        // Drawn after the highlight copy, so the shadow colour wins where the two overlap.
        draw_caption_glyph(fb, at, kind, kShadow);
        return;
    }
    draw_caption_glyph(fb, at, kind, kDarkShadow);
}

void draw_caption_glyph(gdi::Framebuffer& fb, Point at, CaptionButton kind, gdi::Pixel color)
{
    const auto fill = [&fb, color](const Rect& r) { gdi::fill_rect(fb, r, fb.bounds(), color); };
    const int cx = at.x;
    const int cy = at.y;
    switch (kind) {
    case CaptionButton::close:  // a cross
        // Each row has two bars two pixels wide that swap sides: columns 0-1 and 6-7 at d = 0,
        // both on 3-4 at d = 3, then 6-7 and 0-1 at d = 6.
        for (int d = 0; d < 7; ++d) {
            fill({cx + d, cy + d, cx + d + 2, cy + d + 1});
            fill({cx + 6 - d, cy + d, cx + 8 - d, cy + d + 1});
        }
        break;
    case CaptionButton::maximise:  // a window outline
        fill({cx, cy, cx + 9, cy + 2});
        fill({cx, cy, cx + 1, cy + 8});
        fill({cx + 8, cy, cx + 9, cy + 8});
        fill({cx, cy + 7, cx + 9, cy + 8});
        break;
    case CaptionButton::restore:  // two window outlines, the front one lower left
        // The back window starts one row above `at`. Only its top and right sides are drawn, as
        // the front one hides the rest.
        fill({cx + 2, cy - 1, cx + 8, cy});
        fill({cx + 7, cy - 1, cx + 8, cy + 4});
        fill({cx, cy + 2, cx + 6, cy + 4});
        fill({cx, cy + 2, cx + 1, cy + 8});
        fill({cx + 5, cy + 2, cx + 6, cy + 8});
        fill({cx, cy + 7, cx + 6, cy + 8});
        break;
    case CaptionButton::minimise:  // a bar
        fill({cx + 1, cy + 6, cx + 7, cy + 8});
        break;
    }
}

}  // namespace win32::user
