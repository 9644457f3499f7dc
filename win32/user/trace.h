// A message spy: one line per message delivered to a window procedure.
#ifndef PLOTVANE_WIN32_USER_TRACE_H
#define PLOTVANE_WIN32_USER_TRACE_H

#include <windows.h>

#include <string>

namespace win32::user {

std::string message_name(UINT message);
void trace_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32::user

#endif
