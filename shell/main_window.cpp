// Program entry: registers the main window class, creates and shows the window, runs the loop.
#include <cstring>

#include "shell/shell.h"

namespace {

constexpr int kNameFieldSize = 100;

// Text, a terminating NUL, then blanks to the end of the field.
char className[kNameFieldSize];
char windowTitle[kNameFieldSize];
WNDCLASSA windowClass;
MSG msg;

void FillNameField(char (&field)[kNameFieldSize], const char* text)
{
    std::memset(field, ' ', sizeof field);
    std::strcpy(field, text);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;

    FillNameField(className, "Kestrune");
    FillNameField(windowTitle, "Plotvane");

    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = hInstance;
    windowClass.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = className;

    if (RegisterClassA(&windowClass) == 0) {
        MessageBoxA(NULL, "Error - can't register window class...\rProgram terminated", "Error",
                    MB_ICONERROR | MB_OK);
        return 0;
    }

    HWND hwnd = CreateWindowExA(WS_EX_DLGMODALFRAME, className, windowTitle, WS_OVERLAPPEDWINDOW,
                                0, 0, 400, 150, NULL, NULL, hInstance, NULL);
    // Without a window no quit message can ever come, so waiting for one would never end.
    if (hwnd == NULL) {
        return 0;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);

    while (GetMessageA(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
