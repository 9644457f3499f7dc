// The menu bar: items laid out left to right in rows that wrap, drawn with their underlined
// letters, and the item highlighted by hovering or by the menu loop.
#ifndef PLOTVANE_WIN32_USER_MENU_BAR_H
#define PLOTVANE_WIN32_USER_MENU_BAR_H

#include <windows.h>

#include <string>

#include "win32/gdi/framebuffer.h"
#include "win32/gdi/text.h"
#include "win32/geometry.h"
#include "win32/user/menu.h"

namespace win32::user {

struct Window;

inline constexpr int kMenuItemPadding = 7;

int menu_item_count(const Window& window);
std::string menu_item_text(const Window& window, int index);  // as given, '&' marks and all
UINT_PTR menu_item_id(const Window& window, int index);  // 0 when there is no such item
bool menu_item_greyed(const Window& window, int index);    // drawn grey (MF_GRAYED)
bool menu_item_enabled(const Window& window, int index);   // can be chosen
Rect menu_item_rect(const Window& window, int index);  // window coordinates, as laid out
// The part of the item inside the bar: what is drawn and what takes clicks.
Rect menu_item_visible_rect(const Window& window, int index);
int menu_item_at(const Window& window, Point point);   // -1 when on no item
// Rows the items take on a bar `bar_width` wide; at least one.
int menu_row_count(const Window& window, int bar_width);

// Draws the bar into the framebuffer; paint_menu_bar also queues it for presenting.
void draw_menu_bar(Window& window);
void paint_menu_bar(Window& window);
void set_hot_item(Window& window, int index);

// A label's text at `at` (its top-left corner), the marked letter underlined: the bar's and
// the popups' way.
void draw_label(gdi::Framebuffer& fb, Point at, const Label& label, gdi::Pixel color, const Rect& clip,
                gdi::Weight weight = gdi::Weight::regular);

}  // namespace win32::user

#endif
