// The four message-box icons of the classic look, 32 x 32, drawn from their shapes.
#ifndef PLOTVANE_WIN32_USER_ICONS_H
#define PLOTVANE_WIN32_USER_ICONS_H

#include <windows.h>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"
#include "win32/host/host.h"

#include <memory>
#include <vector>

namespace win32::user {

inline constexpr int kIconSize = 32;

enum class BoxIcon { none, stop, question, warning, information };

// The icon a MessageBoxA style asks for (its MB_ICON* bits).
BoxIcon icon_for_style(UINT style);

// Draws the icon with its top-left corner at `at`; pixels outside the shape are left alone.
void draw_icon(gdi::Framebuffer& fb, Point at, BoxIcon icon);

// The class icon IDI_APPLICATION stands for, a window with its caption, at 16 and 32 pixels;
// null for an icon the layer does not know.
std::shared_ptr<const std::vector<host::Icon>> class_icon(HICON icon);

}  // namespace win32::user

#endif
