#include "win32/user/menu_bar.h"

#include <algorithm>

#include "win32/gdi/raster.h"
#include "win32/user/announce.h"
#include "win32/user/classic_look.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/window.h"

namespace win32::user {
namespace {

Menu* menu_of(const Window& window) { return find_menu(window.menu); }

struct Layout {
    Rect item;     // of the item asked for
    int rows = 1;  // of the whole bar
};

// Items run left to right; one that does not fit starts the next row, and one wider than the
// bar stands alone on its row, cut off at the bar's right edge.
Layout lay_out(const Menu& menu, int left, int right, int top, int wanted)
{
    Layout layout;
    int x = left;
    int row = 0;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const int width = gdi::text_width(parse_label(menu.items[i].text).text) + 2 * kMenuItemPadding;
        if (x > left && x + width > right) {
            x = left;
            ++row;
        }
        const int row_top = top + row * kMenuRowHeight;
        if (static_cast<int>(i) == wanted) layout.item = {x, row_top, x + width, row_top + kMenuRowHeight};
        x += width;
    }
    layout.rows = row + 1;
    return layout;
}

}  // namespace

void draw_label(gdi::Framebuffer& fb, Point at, const Label& label, gdi::Pixel color, const Rect& clip, gdi::Weight weight)
{
    gdi::draw_text(fb, at, label.text, color, clip, weight);
    if (label.underline < 0) return;
    const std::string_view text = label.text;
    const int left = at.x + gdi::text_width(text.substr(0, static_cast<std::size_t>(label.underline)), weight);
    const int width = gdi::text_width(text.substr(static_cast<std::size_t>(label.underline), 1), weight);
    const int y = at.y + gdi::ascent() + 1;
    gdi::fill_rect(fb, {left, y, left + width, y + 1}, clip, color);
}

int menu_item_count(const Window& window)
{
    const Menu* menu = menu_of(window);
    return menu == nullptr ? 0 : static_cast<int>(menu->items.size());
}

std::string menu_item_text(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return {};
    return menu->items[static_cast<std::size_t>(index)].text;
}

UINT_PTR menu_item_id(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return 0;
    return menu->items[static_cast<std::size_t>(index)].id;
}

bool menu_item_greyed(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return false;
    return (menu->items[static_cast<std::size_t>(index)].flags & MF_GRAYED) != 0;
}

bool menu_item_enabled(const Window& window, int index)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || index < 0 || index >= menu_item_count(window)) return false;
    return is_selectable(menu->items[static_cast<std::size_t>(index)]);
}

Rect menu_item_rect(const Window& window, int index)
{
    const Rect bar = menu_bar_rect(window);
    if (index < 0 || index >= menu_item_count(window)) return {};
    return lay_out(*menu_of(window), bar.left, bar.right, bar.top, index).item;
}

Rect menu_item_visible_rect(const Window& window, int index)
{
    const Rect bar = menu_bar_rect(window);
    return intersect(menu_item_rect(window, index), {bar.left, bar.top, bar.right, bar.bottom - 1});
}

int menu_row_count(const Window& window, int bar_width)
{
    const Menu* menu = menu_of(window);
    if (menu == nullptr || menu->items.empty()) return 1;
    return lay_out(*menu, 0, bar_width, 0, -1).rows;
}

int menu_item_at(const Window& window, Point point)
{
    if (!menu_bar_rect(window).contains(point)) return -1;
    for (int i = 0; i < menu_item_count(window); ++i) {
        if (menu_item_visible_rect(window, i).contains(point)) return i;
    }
    return -1;
}

void draw_menu_bar(Window& window)
{
    const Rect bar = menu_bar_rect(window);
    if (bar.empty()) return;
    gdi::Framebuffer& fb = *window.framebuffer;
    gdi::fill_rect(fb, bar, fb.bounds(), kFace);
    for (int i = 0; i < menu_item_count(window); ++i) {
        const Rect item = menu_item_visible_rect(window, i);
        if (item.empty()) continue;
        const bool hot = i == window.hot_item;
        if (hot) gdi::fill_rect(fb, item, fb.bounds(), kSelection);
        // The text stands where draw_text_in would put it: the padding in, centred on the row.
        const Label label = parse_label(menu_item_text(window, i));
        const Point at{item.left + kMenuItemPadding, item.top + (item.height() - gdi::line_height()) / 2};
        if (menu_item_greyed(window, i)) {
            // Embossed as a greyed popup item is; on the highlight only grey.
            if (!hot) draw_label(fb, {at.x + 1, at.y + 1}, label, kHighlight, item.offset(1, 1));
            draw_label(fb, at, label, kShadow, item);
        } else {
            draw_label(fb, at, label, hot ? kSelectedText : kText, item);
        }
    }
}

void paint_menu_bar(Window& window)
{
    draw_menu_bar(window);
    mark_dirty(window, menu_bar_rect(window));
}

void set_hot_item(Window& window, int index)
{
    if (window.hot_item == index) return;
    const int previous = window.hot_item;
    window.hot_item = index;
    // Drawn with the next picture: a window that goes first (closed during its menu loop)
    // keeps the picture it last showed.
    window.bar_dirty = true;
    if (window.menu_mode != MenuMode::none || index < 0) announce({Change::menu_highlight, previous, index});
    // The owner hears of each item the loop highlights (the bar's own command items: their id);
    // the pointer leaving every item while the button is down highlights none and says nothing.
    const Menu* menu = menu_of(window);
    if (window.menu_mode == MenuMode::none || menu == nullptr || index < 0 || index >= menu_item_count(window)) return;
    const MenuItem& item = menu->items[static_cast<std::size_t>(index)];
    const UINT flags = MF_HILITE | (item.flags & (MF_GRAYED | MF_DISABLED)) |
                       (window.menu_mode == MenuMode::mouse ? MF_MOUSESELECT : 0);
    send(window.handle, WM_MENUSELECT, make_wparam(LOWORD(item.id), flags),
         reinterpret_cast<LPARAM>(window.menu));
}

}  // namespace win32::user

using win32::user::Window;

// Attaching a menu recalculates the frame: the outer size stays, the client area shrinks.
BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr || (hMenu != nullptr && win32::user::find_menu(hMenu) == nullptr)) return FALSE;
    window->menu = hMenu;
    window->hot_item = -1;
    win32::user::reposition(*window, window->rect, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hWnd)
{
    Window* window = win32::user::find_window(hWnd);
    if (window == nullptr) return FALSE;
    window->frame_dirty = true;
    return TRUE;
}
