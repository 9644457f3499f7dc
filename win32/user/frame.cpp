#include "win32/user/frame.h"

#include <algorithm>

#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/user/classic_look.h"
#include "win32/user/constants.h"
#include "win32/user/menu.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

Rect window_bounds(const Window& window) { return {0, 0, window.rect.width(), window.rect.height()}; }

Rect caption_button(const Window& window, int from_right)
{
    const Rect caption = caption_rect(window);
    const int right = caption.right - 2 - from_right * (kCaptionButtonWidth + 2);
    const int top = caption.top + (caption.height() - 1 - kCaptionButtonHeight) / 2;
    return {right - kCaptionButtonWidth, top, right, top + kCaptionButtonHeight};
}

void fill(gdi::Framebuffer& fb, const Rect& r, gdi::Pixel color) { gdi::fill_rect(fb, r, fb.bounds(), color); }

void draw_caption_buttons(gdi::Framebuffer& fb, const Window& window)
{
    const Rect caption = caption_rect(window);
    for (int i = 0; i < 3; ++i) {
        const Rect box = intersect(caption_button(window, i), caption);
        if (box.width() < kCaptionButtonWidth) continue;
        fill(fb, box, kFace);
        draw_raised_edge(fb, box);
        const int cx = box.left + 4;
        const int cy = box.top + 3;
        if (i == 0) {  // close: a cross
            for (int d = 0; d < 7; ++d) {
                fill(fb, {cx + d, cy + d, cx + d + 2, cy + d + 1}, kDarkShadow);
                fill(fb, {cx + 6 - d, cy + d, cx + 8 - d, cy + d + 1}, kDarkShadow);
            }
        } else if (i == 1) {  // maximise: a window outline
            fill(fb, {cx, cy, cx + 9, cy + 2}, kDarkShadow);
            fill(fb, {cx, cy, cx + 1, cy + 8}, kDarkShadow);
            fill(fb, {cx + 8, cy, cx + 9, cy + 8}, kDarkShadow);
            fill(fb, {cx, cy + 7, cx + 9, cy + 8}, kDarkShadow);
        } else {  // minimise: a bar
            fill(fb, {cx + 1, cy + 6, cx + 7, cy + 8}, kDarkShadow);
        }
    }
}

}  // namespace

Rect caption_rect(const Window& window)
{
    const Rect bounds = window_bounds(window);
    return {kFrameWidth, kFrameWidth, std::max(bounds.right - kFrameWidth, kFrameWidth),
            kFrameWidth + kCaptionHeight};
}

Rect menu_bar_rect(const Window& window)
{
    if (window.menu == nullptr) return {};
    const Rect caption = caption_rect(window);
    return {caption.left, caption.bottom, caption.right, caption.bottom + kMenuBarHeight};
}

Rect client_area(const Window& window)
{
    const Rect bounds = window_bounds(window);
    const int top = kFrameWidth + kCaptionHeight + (window.menu != nullptr ? kMenuBarHeight : 0);
    return {kFrameWidth, top, std::max(bounds.right - kFrameWidth, kFrameWidth),
            std::max(bounds.bottom - kFrameWidth, top)};
}

Rect close_box_rect(const Window& window) { return caption_button(window, 0); }

int outer_width_for(int width) { return width + 2 * kFrameWidth; }

int outer_height_for(const Window& window, int height)
{
    return height + 2 * kFrameWidth + kCaptionHeight + (window.menu != nullptr ? kMenuBarHeight : 0);
}

LRESULT hit_test(const Window& window, Point point)
{
    if (!window_bounds(window).contains(point)) return HTNOWHERE;
    if (client_area(window).contains(point)) return HTCLIENT;
    if (menu_bar_rect(window).contains(point)) return HTMENU;
    if (caption_button(window, 0).contains(point)) return HTCLOSE;
    if (caption_button(window, 1).contains(point)) return HTMAXBUTTON;
    if (caption_button(window, 2).contains(point)) return HTMINBUTTON;
    if (caption_rect(window).contains(point)) return HTCAPTION;
    return HTBORDER;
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
    const Rect title_bar{caption.left, caption.top, caption.right, caption.bottom - 1};
    fill(fb, title_bar, kSelection);
    const Rect title_area{title_bar.left, title_bar.top, caption_button(window, 2).left - 2, title_bar.bottom};
    gdi::draw_text_in(fb, title_area, 3, window.title, kSelectedText);
    draw_caption_buttons(fb, window);
    draw_menu_bar(window);

    for (const Rect& part : everything_but_client) mark_dirty(window, part);
    window.frame_dirty = false;
}

}  // namespace win32::user
