// Menu bars: items laid out left to right, hot tracking, and the mouse and keyboard menu loops.
#ifndef PLOTVANE_WIN32_USER_MENU_H
#define PLOTVANE_WIN32_USER_MENU_H

#include <windows.h>

#include <string>

#include "win32/geometry.h"
#include "win32/host/host.h"

namespace win32::user {

struct Window;

inline constexpr int kMenuItemPadding = 7;

int menu_item_count(const Window& window);
std::string menu_item_text(const Window& window, int index);
Rect menu_item_rect(const Window& window, int index);  // window coordinates
int menu_item_at(const Window& window, Point point);   // -1 when on no item

// Draws the bar into the framebuffer; paint_menu_bar also queues it for presenting.
void draw_menu_bar(Window& window);
void paint_menu_bar(Window& window);
void set_hot_item(Window& window, int index);

// The menu loops, entered by WM_SYSCOMMAND SC_MOUSEMENU and SC_KEYMENU.
void begin_mouse_menu(Window& window, Point point);
void begin_keyboard_menu(Window& window);
// While a menu loop runs it takes the input it understands; false leaves the event to the window.
bool menu_takes_event(Window& window, const host::Event& event);

void destroy_menu(HMENU menu);
void reset_menus();

}  // namespace win32::user

#endif
