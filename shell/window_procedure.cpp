// The main window procedure: menu, commands, painting of the panel and the curve.
#include <type_traits>

#include "plot/color.h"
#include "plot/curve.h"
#include "plot/mapping.h"
#include "shell/shell.h"

// The core's device types are handed to the platform as POINT and RECT.
static_assert(sizeof(DevicePoint) == sizeof(POINT) && offsetof(DevicePoint, y) == offsetof(POINT, y));
static_assert(sizeof(DeviceRect) == sizeof(RECT) && offsetof(DeviceRect, top) == offsetof(RECT, top) &&
              offsetof(DeviceRect, right) == offsetof(RECT, right) &&
              offsetof(DeviceRect, bottom) == offsetof(RECT, bottom));
static_assert(sizeof(ColorValue) == sizeof(COLORREF) && std::is_unsigned_v<COLORREF>);

// Commands only set this flag; OnPaint reads it, so the curve comes back with every repaint.
bool curveShown;
HMENU hMainMenu;

namespace {

PAINTSTRUCT paintRecord;

void OnCreate(HWND hwnd)
{
    // Must precede the first paint with the curve shown, as DrawCurve takes its pen colour from
    // the table.
    BuildColorTable();
    hMainMenu = CreateMenu();
    SetMenu(hwnd, hMainMenu);
    AppendMenuA(hMainMenu, MF_STRING, IDM_DRAW_FUNCTION, "Draw function");
    AppendMenuA(hMainMenu, MF_STRING, IDM_CLEAR_SCREEN, "Clear screen");
    // The items were appended after SetMenu, so the bar has to be redrawn.
    DrawMenuBar(hwnd);
    curveShown = false;
}

void OnPaint(HWND hwnd)
{
    HDC hdc = BeginPaint(hwnd, &paintRecord);
    GetClientRect(hwnd, reinterpret_cast<RECT*>(&clientRect));
    // A 300 by 100 client area gives the panel 10, 10, 290, 90; one 15 wide gives left 10 and
    // right 5.
    clientRect.left += kPanelMargin;
    clientRect.top += kPanelMargin;
    clientRect.right -= kPanelMargin;
    clientRect.bottom -= kPanelMargin;
    // Reads the inset clientRect, so it follows the four adjustments; the points thus fit the
    // current panel size.
    ComputeCurve();
    FillRect(hdc, reinterpret_cast<const RECT*>(&clientRect),
             static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
    if (curveShown) {
        DrawCurve(hdc);
    }
    EndPaint(hwnd, &paintRecord);
}

void OnCommand(HWND hwnd, WPARAM wParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDM_DRAW_FUNCTION) {
        curveShown = true;
    } else if (id == IDM_CLEAR_SCREEN) {
        curveShown = false;
    } else {
        return;
    }
    // Queues a repaint of the whole client area, with TRUE erasing the old background first.
    InvalidateRect(hwnd, NULL, TRUE);
}

}  // namespace

void DrawCurve(HDC hdc)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colorTable[kCurvePenColorIndex]);
    HGDIOBJ previous = SelectObject(hdc, pen);
    Polyline(hdc, reinterpret_cast<const POINT*>(plotState.curvePoints), kCurvePointCount);
    // The inner call puts the previous pen back and returns ours, since a pen must not be deleted
    // while selected into a device context.
    DeleteObject(SelectObject(hdc, previous));
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        OnCreate(hwnd);
        return 0;
    }
    if (message == WM_DESTROY) {
        // Makes GetMessageA return 0, which ends the loop in WinMain.
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_PAINT) {
        OnPaint(hwnd);
        return 0;
    }
    if (message == WM_COMMAND) {
        OnCommand(hwnd, wParam);
        return 0;
    }
    // Closing arrives here too: the default handling destroys the window, which brings WM_DESTROY.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
