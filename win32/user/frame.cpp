/*
 * Lays out, hit-tests and paints a window's frame: sizing border, caption, buttons and menu bar.
 * Rectangles are worked out on each call from the window's outer rectangle, menu and client
 * adjustment, with the origin at the window's own corner. Width decides how many rows the menu
 * wraps to, the rows decide where the default client area starts, and the adjustment then shifts
 * its edges. Painting and hit testing share these rectangle functions, so a metric changed in one
 * place moves both.
 */
#include "win32/user/frame.h"

#include <algorithm>

#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/host/host.h"
#include "win32/user/classic_look.h"
#include "win32/user/constants.h"
#include "win32/user/menu.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"

namespace win32::user {
namespace {

Rect window_bounds(const Window& window) { return {0, 0, window.rect.width(), window.rect.height()}; }

// Counts buttons from the right: 0 is close, 1 maximise or restore, 2 minimise. In a window 400
// wide the caption is {8, 8, 392, 27}, so close spans x 374 to 390, maximise 356 to 372 and
// minimise 340 to 356, each from y 10 to 24.
Rect caption_button(const Window& window, int from_right)
{
    const Rect caption = caption_rect(window);
    // Minimise and maximise touch; two pixels stand only between them and close.
    const int right = caption.right - 2 - from_right * kCaptionButtonWidth - (from_right > 0 ? 2 : 0);
    const int top = caption.top + (caption.height() - 1 - kCaptionButtonHeight) / 2;
    return {right - kCaptionButtonWidth, top, right, top + kCaptionButtonHeight};
}

void fill(gdi::Framebuffer& fb, const Rect& r, gdi::Pixel color) { gdi::fill_rect(fb, r, fb.bounds(), color); }

void draw_caption_buttons(gdi::Framebuffer& fb, const Window& window)
{
    const Rect caption = caption_rect(window);
    const CaptionButton kinds[] = {CaptionButton::close,
                                   window.maximized ? CaptionButton::restore : CaptionButton::maximise,
                                   CaptionButton::minimise};
    // Same order as kinds and as caption_button's index; the three must change together.
    const LRESULT codes[] = {HTCLOSE, HTMAXBUTTON, HTMINBUTTON};
    for (int i = 0; i < 3; ++i) {
        const Rect box = intersect(caption_button(window, i), caption);
        // In a narrow window a button that the caption would cut off at the left is left out
        // whole, not drawn in part.
        if (box.width() < kCaptionButtonWidth) continue;
        const bool pressed = window.box_shown_pressed && window.pressed_box == codes[i];
        draw_caption_button(fb, box, kinds[i], pressed);
    }
}

}  // namespace

Rect caption_rect(const Window& window)
{
    const Rect bounds = window_bounds(window);
    // The right edge never falls left of the left one, so a tiny window gives an empty caption,
    // not a negative width.
    return {kFrameWidth, kFrameWidth, std::max(bounds.right - kFrameWidth, kFrameWidth),
            kFrameWidth + kCaptionHeight};
}

int menu_bar_height_for(const Window& window, int outer_width)
{
    if (window.menu == nullptr) return 0;
    const int bar_width = std::max(outer_width - 2 * kFrameWidth, 0);
    // One row gives 19 pixels, two give 37.
    return kMenuRowHeight * menu_row_count(window, bar_width) + 1;
}

Rect menu_bar_rect(const Window& window)
{
    if (window.menu == nullptr) return {};
    const Rect caption = caption_rect(window);
    return {caption.left, caption.bottom, caption.right,
            caption.bottom + menu_bar_height_for(window, window.rect.width())};
}

// The client area lies below the bar, however many rows it wraps to, and may shrink to nothing;
// the frame keeps its place and lies over whatever the outer rectangle cannot hold.
Rect default_client_area(const Window& window)
{
    const Rect bounds = window_bounds(window);
    // With one menu row this is 8 + 19 + 19 = 46. A window 40 high would end its client at 32, so
    // the bottom is raised to 46 and the height is zero.
    const int top = kFrameWidth + kCaptionHeight + menu_bar_height_for(window, bounds.right);
    return {kFrameWidth, top, std::max(bounds.right - kFrameWidth, kFrameWidth),
            std::max(bounds.bottom - kFrameWidth, top)};
}

Rect client_area(const Window& window)
{
    const Rect bounds = window_bounds(window);
    const Rect layout = default_client_area(window);
    const Rect& d = window.client_adjust;
    // The adjustment holds an offset for each edge. Left and top are clamped first because they
    // are the lower limits for right and bottom; this keeps the size from going negative and the
    // area inside the window.
    const int left = std::clamp(layout.left + d.left, 0, bounds.right);
    const int top = std::clamp(layout.top + d.top, 0, bounds.bottom);
    return {left, top, std::clamp(layout.right + d.right, left, bounds.right),
            std::clamp(layout.bottom + d.bottom, top, bounds.bottom)};
}

Rect below_caption_rect(const Window& window)
{
    const Rect client = client_area(window);
    return {client.left, caption_rect(window).bottom, client.right, client.bottom};
}

Rect close_box_rect(const Window& window) { return caption_button(window, 0); }

int outer_width_for(int width) { return width + 2 * kFrameWidth; }

int outer_height_for(const Window& window, int width, int height)
{
    // The menu must be measured at the outer width, since a narrower window may wrap it to more
    // rows. For a 384 x 96 client and one row: 96 + 16 + 19 + 19 = 150. The window's client
    // adjustment is not counted.
    return height + 2 * kFrameWidth + kCaptionHeight + menu_bar_height_for(window, outer_width_for(width));
}

MINMAXINFO default_min_max(Size screen)
{
    // Maximised, the sizing frame hangs just off the screen; tracking is bounded by the
    // screen plus that frame.
    const POINT maximised{screen.width + 2 * kFrameWidth, screen.height + 2 * kFrameWidth};
    MINMAXINFO info{};
    info.ptMaxSize = maximised;
    info.ptMaxPosition = {-kFrameWidth, -kFrameWidth};
    info.ptMinTrackSize = {kMinTrackSize.width, kMinTrackSize.height};
    info.ptMaxTrackSize = maximised;
    return info;
}

void query_min_max(Window& window)
{
    MINMAXINFO info = default_min_max(host::current().screen_size());
    // The procedure edits this local structure through the pointer, so the limits are copied only
    // after the call returns.
    send(window.handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    window.limits = info;
}

// The sizing border: its sides, and corners reaching kCornerSize along each side.
LRESULT border_hit(const Window& window, Point p)
{
    const Rect b = window_bounds(window);
    const bool left = p.x < kFrameWidth;
    const bool right = p.x >= b.right - kFrameWidth;
    const bool top = p.y < kFrameWidth;
    const bool bottom = p.y >= b.bottom - kFrameWidth;
    const bool near_left = p.x < kCornerSize;
    const bool near_right = p.x >= b.right - kCornerSize;
    const bool near_top = p.y < kCornerSize;
    const bool near_bottom = p.y >= b.bottom - kCornerSize;
    // Corners come before sides because a corner point also lies on a side: (12, 3) is top-left,
    // while (20, 3) in a wide window is plain top. The offsets follow the order of the HT codes,
    // which run on from HTLEFT.
    if ((top && near_left) || (left && near_top)) return HTLEFT + 3;             // HTTOPLEFT
    if ((top && near_right) || (right && near_top)) return HTLEFT + 4;           // HTTOPRIGHT
    if ((bottom && near_left) || (left && near_bottom)) return HTLEFT + 6;       // HTBOTTOMLEFT
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTLEFT + 1;   // HTRIGHT
    if (top) return HTLEFT + 2;     // HTTOP
    if (bottom) return HTLEFT + 5;  // HTBOTTOM
    return HTBORDER;
}

LRESULT hit_test(const Window& window, Point point)
{
    if (!window_bounds(window).contains(point)) return HTNOWHERE;
    // The client is asked first, so where an adjustment stretches it over the frame it wins. The
    // buttons must precede the caption that contains them.
    if (client_area(window).contains(point)) return HTCLIENT;
    if (menu_bar_rect(window).contains(point)) return HTMENU;
    if (caption_button(window, 0).contains(point)) return HTCLOSE;
    if (caption_button(window, 1).contains(point)) return HTMAXBUTTON;
    if (caption_button(window, 2).contains(point)) return HTMINBUTTON;
    if (caption_rect(window).contains(point)) return HTCAPTION;
    // A maximised window is not sized by its borders.
    return window.maximized ? HTBORDER : border_hit(window, point);
}

void paint_frame(Window& window)
{
    gdi::Framebuffer& fb = *window.framebuffer;
    const Rect bounds = window_bounds(window);
    const Rect client = client_area(window);
    // Everything but the client area, which belongs to the window procedure.
    const Rect everything_but_client[] = {
        {0, 0, bounds.right, client.top},
        {0, client.bottom, bounds.right, bounds.bottom},
        {0, client.top, client.left, client.bottom},
        {client.right, client.top, bounds.right, client.bottom},
    };
    for (const Rect& part : everything_but_client) fill(fb, part, kFace);
    draw_raised_edge(fb, bounds);

    const Rect caption = caption_rect(window);
    // Stops one pixel short, leaving the caption's last row in the face colour as the separating
    // line.
    const Rect title_bar{caption.left, caption.top, caption.right, caption.bottom - 1};
    fill(fb, title_bar, window.caption_active ? kSelection : kInactiveCaption);
    // The title ends two pixels before the minimise button, at x 338 in a window 400 wide.
    const Rect title_area{title_bar.left, title_bar.top, caption_button(window, 2).left - 2, title_bar.bottom};
    gdi::draw_text_in(fb, title_area, 3, window.title, window.caption_active ? kSelectedText : kInactiveCaptionText,
                      gdi::Weight::bold);
    draw_caption_buttons(fb, window);
    // Comes after the fill, which covers the bar's area too; that is why bar_dirty can be cleared
    // below along with frame_dirty.
    draw_menu_bar(window);

    for (const Rect& part : everything_but_client) mark_dirty(window, part);
    window.frame_dirty = false;
    window.bar_dirty = false;
}

}  // namespace win32::user
