// MessageBoxA: modal through the host; every box has one OK button.
#include <windows.h>

#include "win32/host/host.h"

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    (void)hWnd;
    (void)uType;
    win32::host::current().message_box(lpCaption != nullptr ? lpCaption : "Error", lpText != nullptr ? lpText : "");
    return IDOK;
}
