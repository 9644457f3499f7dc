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
