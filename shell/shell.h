// The main window of Plotvane: its window procedure and program-wide window state.
#ifndef PLOTVANE_SHELL_SHELL_H
#define PLOTVANE_SHELL_SHELL_H

#include <windows.h>

inline constexpr int kPanelMargin = 10;
inline constexpr UINT IDM_DRAW_FUNCTION = 1;
inline constexpr UINT IDM_CLEAR_SCREEN = 2;

extern bool curveShown;
extern HMENU hMainMenu;

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void DrawCurve(HDC hdc);

#endif
