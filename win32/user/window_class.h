// Window classes: registered per instance, looked up by name without regard to case.
#ifndef PLOTVANE_WIN32_USER_WINDOW_CLASS_H
#define PLOTVANE_WIN32_USER_WINDOW_CLASS_H

#include <windows.h>

#include <string>

namespace win32::user {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

// The class of that name registered by `instance`, else by any instance; nullptr when none.
const WindowClass* find_class(LPCSTR name, HINSTANCE instance);

void reset_classes();

}  // namespace win32::user

#endif
