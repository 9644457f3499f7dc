// The subset of the Win32 API that Plotvane's shell uses, declared for systems without Windows.
// Types have their Win32 sizes (LONG is 32 bits, WPARAM/LPARAM/LRESULT are pointer-sized) and
// constants their documented values, so the shell compiles against this header unchanged.
#ifndef PLOTVANE_WIN32_WINDOWS_H
#define PLOTVANE_WIN32_WINDOWS_H

#include <cstddef>
#include <cstdint>

#if defined(__i386__)
// On 32-bit x86 the called function pops its own arguments, so caller, definition and function
// pointer must all carry this attribute or the stack pointer ends up wrong.
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif
#define CALLBACK WINAPI

#ifndef NULL
#define NULL 0
#endif
#define TRUE 1
#define FALSE 0

// An int, not a bool: it can hold values other than TRUE and FALSE, so test it against zero rather
// than against TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint16_t WORD;
typedef std::int16_t SHORT;
// Fixed-width, because unsigned long is 64 bits on LP64 systems and would change struct layouts.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
// Red sits in the low byte: 0x000000FF is pure red and 0x00FF0000 pure blue.
typedef DWORD COLORREF;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;

// Handles are distinct pointer types, as in strict Win32 builds.
#define PLOTVANE_DECLARE_HANDLE(name) \
    struct name##__ {                 \
        int unused;                   \
    };                                \
    typedef struct name##__* name
// Each handle points to its own struct type, so passing an HDC where an HWND is wanted does not
// compile.
PLOTVANE_DECLARE_HANDLE(HWND);
PLOTVANE_DECLARE_HANDLE(HINSTANCE);
PLOTVANE_DECLARE_HANDLE(HMENU);
PLOTVANE_DECLARE_HANDLE(HDC);
PLOTVANE_DECLARE_HANDLE(HICON);
PLOTVANE_DECLARE_HANDLE(HBRUSH);
PLOTVANE_DECLARE_HANDLE(HPEN);
#undef PLOTVANE_DECLARE_HANDLE
typedef HICON HCURSOR;
// Pens and brushes convert to void* implicitly, but C++ needs a cast to get an HPEN or HBRUSH
// back.
typedef void* HGDIOBJ;

static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WPARAM) == sizeof(void*) &&
                  sizeof(LPARAM) == sizeof(void*) && sizeof(LRESULT) == sizeof(void*),
              "Win32 sizes on every target");

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Right and bottom lie just outside the area, so the width is right - left: {10, 20, 110, 70}
// covers 100 by 50.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// The result is unsigned: a packed coordinate of -1 reads as 65535 until it is cast to SHORT. For
// 0x00C80140 the low word is 320 and the high word 200.
#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
// Carries a 16-bit number in a pointer's low bits, so the result must not be read as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_COMMAND 0x0111

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_VISIBLE 0x10000000L
// Several style bits in one mask: a test for the whole style must compare (style & mask) with the
// mask, not with zero.
#define WS_OVERLAPPEDWINDOW 0x00CF0000L

#define SW_SHOWNORMAL 1
#define SW_SHOWDEFAULT 10

// Icon and cursor share this number; only the choice of LoadIconA or LoadCursorA tells them apart.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Zero, so it cannot be tested for with &.
#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define IDOK 1

#define MF_STRING 0x00000000L

// Brushes and pens share one run of indexes for GetStockObject, so no two may have the same
// number.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

#define PS_SOLID 0
#define PS_NULL 5

extern "C" {

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

// USER32
ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
// By the Win32 contract this gives 0 for the quit message and -1 on error, so a message loop
// should continue only while the result is above zero.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
HMENU WINAPI CreateMenu(void);
BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu);
// The item's id is pointer-sized because Win32 also passes a submenu's HMENU through it.
BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL WINAPI DrawMenuBar(HWND hWnd);
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
// For programs that ask their window's state; the shell does not.
BOOL WINAPI IsZoomed(HWND hWnd);
BOOL WINAPI IsIconic(HWND hWnd);

// GDI32
HGDIOBJ WINAPI GetStockObject(int i);
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
// Win32 returns the object selected before; put it back before deleting the new one.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
// The count is of points, not segments: 3 points draw 2 lines.
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL WINAPI DeleteObject(HGDIOBJ ho);

}  // extern "C"

#endif
