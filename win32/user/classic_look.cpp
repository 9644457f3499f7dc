#include "win32/user/classic_look.h"

#include "win32/gdi/raster.h"

namespace win32::user {

void draw_raised_edge(gdi::Framebuffer& fb, const Rect& r)
{
    const auto line = [&fb](const Rect& edge, gdi::Pixel color) { gdi::fill_rect(fb, edge, fb.bounds(), color); };
    line({r.left, r.top, r.right, r.top + 1}, kFace);
    line({r.left, r.top, r.left + 1, r.bottom}, kFace);
    line({r.left, r.bottom - 1, r.right, r.bottom}, kDarkShadow);
    line({r.right - 1, r.top, r.right, r.bottom}, kDarkShadow);
    const Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (inner.empty()) return;
    line({inner.left, inner.top, inner.right, inner.top + 1}, kHighlight);
    line({inner.left, inner.top, inner.left + 1, inner.bottom}, kHighlight);
    line({inner.left, inner.bottom - 1, inner.right, inner.bottom}, kShadow);
    line({inner.right - 1, inner.top, inner.right, inner.bottom}, kShadow);
}

}  // namespace win32::user

namespace win32::user {

void draw_sunken_edge(gdi::Framebuffer& fb, const Rect& r)
{
    const auto line = [&fb](const Rect& edge, gdi::Pixel color) { gdi::fill_rect(fb, edge, fb.bounds(), color); };
    line({r.left, r.top, r.right, r.top + 1}, kDarkShadow);
    line({r.left, r.top, r.left + 1, r.bottom}, kDarkShadow);
    line({r.left, r.bottom - 1, r.right, r.bottom}, kHighlight);
    line({r.right - 1, r.top, r.right, r.bottom}, kHighlight);
    const Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (inner.empty()) return;
    line({inner.left, inner.top, inner.right, inner.top + 1}, kShadow);
    line({inner.left, inner.top, inner.left + 1, inner.bottom}, kShadow);
    line({inner.left, inner.bottom - 1, inner.right, inner.bottom}, kFace);
    line({inner.right - 1, inner.top, inner.right, inner.bottom}, kFace);
}

void draw_caption_button(gdi::Framebuffer& fb, const Rect& box, CaptionButton kind, bool pressed)
{
    const auto fill = [&fb](const Rect& r, gdi::Pixel color) { gdi::fill_rect(fb, r, fb.bounds(), color); };
    fill(box, kFace);
    if (pressed) {
        draw_sunken_edge(fb, box);
    } else {
        draw_raised_edge(fb, box);
    }
    const int cx = box.left + 4 + (pressed ? 1 : 0);
    const int cy = box.top + 3 + (pressed ? 1 : 0);
    switch (kind) {
    case CaptionButton::close:  // a cross
        for (int d = 0; d < 7; ++d) {
            fill({cx + d, cy + d, cx + d + 2, cy + d + 1}, kDarkShadow);
            fill({cx + 6 - d, cy + d, cx + 8 - d, cy + d + 1}, kDarkShadow);
        }
        break;
    case CaptionButton::maximise:  // a window outline
        fill({cx, cy, cx + 9, cy + 2}, kDarkShadow);
        fill({cx, cy, cx + 1, cy + 8}, kDarkShadow);
        fill({cx + 8, cy, cx + 9, cy + 8}, kDarkShadow);
        fill({cx, cy + 7, cx + 9, cy + 8}, kDarkShadow);
        break;
    case CaptionButton::restore:  // two window outlines, the front one lower left
        fill({cx + 2, cy - 1, cx + 8, cy}, kDarkShadow);
        fill({cx + 7, cy - 1, cx + 8, cy + 4}, kDarkShadow);
        fill({cx, cy + 2, cx + 6, cy + 4}, kDarkShadow);
        fill({cx, cy + 2, cx + 1, cy + 8}, kDarkShadow);
        fill({cx + 5, cy + 2, cx + 6, cy + 8}, kDarkShadow);
        fill({cx, cy + 7, cx + 6, cy + 8}, kDarkShadow);
        break;
    case CaptionButton::minimise:  // a bar
        fill({cx + 1, cy + 6, cx + 7, cy + 8}, kDarkShadow);
        break;
    }
}

}  // namespace win32::user
