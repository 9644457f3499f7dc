// Compile-time check that a <windows.h> declares what the shell uses as the 32-bit platform
// does: each function assigned to a pointer of its documented type (calling convention
// included), and the sizes and field offsets of the records. Built against the platform's
// headers in the Windows build and against the layer's in the 32-bit Linux build, so a wrong
// declaration in either fails the build. Nothing here runs.
#include <windows.h>

#include <cstddef>
#include <type_traits>

static_assert(sizeof(void*) == 4, "these layouts are those of a 32-bit build");

// The scalar types: size and signedness (the platform spells some as long, the layer as int).
template <typename T, std::size_t Size, bool Signed>
constexpr bool kScalar = sizeof(T) == Size && std::is_integral_v<T> && std::is_signed_v<T> == Signed;
static_assert(kScalar<BYTE, 1, false> && kScalar<WORD, 2, false> && kScalar<DWORD, 4, false>);
static_assert(kScalar<LONG, 4, true> && kScalar<UINT, 4, false> && kScalar<BOOL, 4, true>);
static_assert(kScalar<WPARAM, 4, false> && kScalar<LPARAM, 4, true> && kScalar<LRESULT, 4, true>);
static_assert(kScalar<ATOM, 2, false> && kScalar<COLORREF, 4, false> && kScalar<UINT_PTR, 4, false>);
static_assert(std::is_same_v<LPSTR, char*> && std::is_same_v<LPCSTR, const char*>);
static_assert(std::is_pointer_v<HWND> && std::is_pointer_v<HINSTANCE> && std::is_pointer_v<HMENU> &&
              std::is_pointer_v<HDC> && std::is_pointer_v<HBRUSH> && std::is_pointer_v<HPEN> &&
              std::is_pointer_v<HICON> && std::is_pointer_v<HCURSOR> && std::is_same_v<HGDIOBJ, void*>);

static_assert(sizeof(POINT) == 8 && offsetof(POINT, x) == 0 && offsetof(POINT, y) == 4);
static_assert(sizeof(RECT) == 16 && offsetof(RECT, left) == 0 && offsetof(RECT, top) == 4 &&
              offsetof(RECT, right) == 8 && offsetof(RECT, bottom) == 12);
static_assert(sizeof(MSG) == 28 && offsetof(MSG, hwnd) == 0 && offsetof(MSG, message) == 4 &&
              offsetof(MSG, wParam) == 8 && offsetof(MSG, lParam) == 12 && offsetof(MSG, time) == 16 &&
              offsetof(MSG, pt) == 20);
static_assert(sizeof(WNDCLASSA) == 40 && offsetof(WNDCLASSA, style) == 0 && offsetof(WNDCLASSA, lpfnWndProc) == 4 &&
              offsetof(WNDCLASSA, cbClsExtra) == 8 && offsetof(WNDCLASSA, cbWndExtra) == 12 &&
              offsetof(WNDCLASSA, hInstance) == 16 && offsetof(WNDCLASSA, hIcon) == 20 &&
              offsetof(WNDCLASSA, hCursor) == 24 && offsetof(WNDCLASSA, hbrBackground) == 28 &&
              offsetof(WNDCLASSA, lpszMenuName) == 32 && offsetof(WNDCLASSA, lpszClassName) == 36);
static_assert(sizeof(PAINTSTRUCT) == 64 && offsetof(PAINTSTRUCT, hdc) == 0 && offsetof(PAINTSTRUCT, fErase) == 4 &&
              offsetof(PAINTSTRUCT, rcPaint) == 8 && offsetof(PAINTSTRUCT, fRestore) == 24 &&
              offsetof(PAINTSTRUCT, fIncUpdate) == 28 && offsetof(PAINTSTRUCT, rgbReserved) == 32);

// The constants the shell uses, with their documented values.
static_assert(WM_CREATE == 0x0001 && WM_DESTROY == 0x0002 && WM_PAINT == 0x000F && WM_COMMAND == 0x0111);
static_assert(CS_VREDRAW == 1 && CS_HREDRAW == 2 && WS_EX_DLGMODALFRAME == 1 && WS_OVERLAPPEDWINDOW == 0x00CF0000L);
static_assert(WS_VISIBLE == 0x10000000L && SW_SHOWNORMAL == 1 && SW_SHOWDEFAULT == 10);
static_assert(MB_OK == 0 && MB_ICONERROR == 0x10 && IDOK == 1 && MF_STRING == 0 && PS_SOLID == 0 && PS_NULL == 5);
static_assert(WHITE_BRUSH == 0 && LTGRAY_BRUSH == 1 && GRAY_BRUSH == 2 && DKGRAY_BRUSH == 3 && BLACK_BRUSH == 4 &&
              NULL_BRUSH == 5 && WHITE_PEN == 6 && BLACK_PEN == 7 && NULL_PEN == 8);
static_assert(LOWORD(0x12345678u) == 0x5678 && HIWORD(0x12345678u) == 0x1234);
static_assert(std::is_same_v<decltype(MAKEINTRESOURCEA(32512)), LPSTR>);

namespace {

// Each function as a pointer of its documented type; a different signature or calling
// convention does not convert.
[[maybe_unused]] int(WINAPI* const win_main)(HINSTANCE, HINSTANCE, LPSTR, int) = WinMain;
[[maybe_unused]] LRESULT(CALLBACK* const window_procedure)(HWND, UINT, WPARAM, LPARAM) = WNDPROC{};  // WNDPROC itself
[[maybe_unused]] ATOM(WINAPI* const register_class)(const WNDCLASSA*) = RegisterClassA;
[[maybe_unused]] HWND(WINAPI* const create_window)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                                                   HINSTANCE, LPVOID) = CreateWindowExA;
[[maybe_unused]] BOOL(WINAPI* const show_window)(HWND, int) = ShowWindow;
[[maybe_unused]] BOOL(WINAPI* const get_message)(MSG*, HWND, UINT, UINT) = GetMessageA;
[[maybe_unused]] BOOL(WINAPI* const translate_message)(const MSG*) = TranslateMessage;
[[maybe_unused]] LRESULT(WINAPI* const dispatch_message)(const MSG*) = DispatchMessageA;
[[maybe_unused]] LRESULT(WINAPI* const default_procedure)(HWND, UINT, WPARAM, LPARAM) = DefWindowProcA;
[[maybe_unused]] void(WINAPI* const post_quit_message)(int) = PostQuitMessage;
[[maybe_unused]] HICON(WINAPI* const load_icon)(HINSTANCE, LPCSTR) = LoadIconA;
[[maybe_unused]] HCURSOR(WINAPI* const load_cursor)(HINSTANCE, LPCSTR) = LoadCursorA;
[[maybe_unused]] int(WINAPI* const message_box)(HWND, LPCSTR, LPCSTR, UINT) = MessageBoxA;
[[maybe_unused]] HMENU(WINAPI* const create_menu)() = CreateMenu;
[[maybe_unused]] BOOL(WINAPI* const set_menu)(HWND, HMENU) = SetMenu;
[[maybe_unused]] BOOL(WINAPI* const append_menu)(HMENU, UINT, UINT_PTR, LPCSTR) = AppendMenuA;
[[maybe_unused]] BOOL(WINAPI* const draw_menu_bar)(HWND) = DrawMenuBar;
[[maybe_unused]] HDC(WINAPI* const begin_paint)(HWND, PAINTSTRUCT*) = BeginPaint;
[[maybe_unused]] BOOL(WINAPI* const end_paint)(HWND, const PAINTSTRUCT*) = EndPaint;
[[maybe_unused]] BOOL(WINAPI* const get_client_rect)(HWND, RECT*) = GetClientRect;
[[maybe_unused]] int(WINAPI* const fill_rect)(HDC, const RECT*, HBRUSH) = FillRect;
[[maybe_unused]] BOOL(WINAPI* const invalidate_rect)(HWND, const RECT*, BOOL) = InvalidateRect;
[[maybe_unused]] BOOL(WINAPI* const is_zoomed)(HWND) = IsZoomed;
[[maybe_unused]] BOOL(WINAPI* const is_iconic)(HWND) = IsIconic;
[[maybe_unused]] HGDIOBJ(WINAPI* const get_stock_object)(int) = GetStockObject;
[[maybe_unused]] HPEN(WINAPI* const create_pen)(int, int, COLORREF) = CreatePen;
[[maybe_unused]] HGDIOBJ(WINAPI* const select_object)(HDC, HGDIOBJ) = SelectObject;
[[maybe_unused]] BOOL(WINAPI* const polyline)(HDC, const POINT*, int) = Polyline;
[[maybe_unused]] BOOL(WINAPI* const delete_object)(HGDIOBJ) = DeleteObject;

}  // namespace
