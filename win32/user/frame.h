// The non-client frame: classic metrics at 96 DPI, its layout, hit testing and drawing.
#ifndef PLOTVANE_WIN32_USER_FRAME_H
#define PLOTVANE_WIN32_USER_FRAME_H

#include <windows.h>

#include "win32/geometry.h"
#include "win32/user/constants.h"

namespace win32::user {

struct Window;

// Classic metrics: a 400 x 150 window with a menu bar has a 384 x 96 client area.
inline constexpr int kFrameWidth = 8;
inline constexpr int kCaptionHeight = 19;  // 18 of caption and a 1-pixel line below it
inline constexpr int kMenuRowHeight = 18;  // each row of items; one 1-pixel line follows the last
inline constexpr int kMenuBarHeight = kMenuRowHeight + 1;
inline constexpr int kCaptionButtonWidth = 16;
inline constexpr int kCaptionButtonHeight = 14;
inline constexpr int kCornerSize = 16;  // how far a sizing corner reaches along each side

// All in window coordinates, (0, 0) being the window's top-left corner.
Rect caption_rect(const Window& window);
Rect menu_bar_rect(const Window& window);  // empty without a menu
Rect client_area(const Window& window);    // never negative in size; as WM_NCCALCSIZE last answered
Rect default_client_area(const Window& window);  // as the frame lays it out
// The menu bar and the client area: what a window manager's frame leaves to the window.
Rect below_caption_rect(const Window& window);
Rect close_box_rect(const Window& window);

// Minimum tracking size at 96 DPI (SM_CXMINTRACK x SM_CYMINTRACK).
inline constexpr Size kMinTrackSize{112, 27};

// Height of the menu bar of a window `outer_width` wide: 18 per row of items, plus the line.
int menu_bar_height_for(const Window& window, int outer_width);

// The outer size that gives a client area of `width` x `height`.
int outer_width_for(int width);
int outer_height_for(const Window& window, int width, int height);

// The documented defaults of WM_GETMINMAXINFO for a sizable captioned window on `screen`.
MINMAXINFO default_min_max(Size screen);
// Sends WM_GETMINMAXINFO with the defaults filled in; what the procedure left goes to
// window.limits.
void query_min_max(Window& window);

LRESULT hit_test(const Window& window, Point point);
void paint_frame(Window& window);

}  // namespace win32::user

#endif
