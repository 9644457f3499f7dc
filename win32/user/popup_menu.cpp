#include "win32/user/popup_menu.h"


#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "win32/user/announce.h"
#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/user/classic_look.h"
#include "win32/user/constants.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/queue.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"

namespace win32::user {
namespace {

// Classic popup metrics at 96 DPI (chosen to match the menu bar): a raised edge and a pixel of
// face around the items, items 18 high, separators 9 with an etched line in the middle, a
// column on the left for the window menu's glyphs and one on the right as a submenu arrow's.
constexpr int kBorder = 3;
constexpr int kItemHeight = kMenuRowHeight;
constexpr int kSeparatorHeight = 9;
constexpr int kLeftColumn = 18;
constexpr int kRightColumn = 17;
constexpr int kShortcutGap = 16;

struct Popup {
    OpenPopup open;
    UINT flags = 0;
    std::vector<Rect> items;  // popup coordinates
    std::shared_ptr<gdi::Framebuffer> picture;
    std::vector<Rect> dirty;
    MenuLoop loop = MenuLoop::shortcut;
    bool done = false;
    int cross = 0;  // Left (-1) or Right (+1) left the window menu for the menu bar
    UINT_PTR chosen = 0;
    bool chosen_by_mouse = false;
    Point chosen_at;  // screen coordinates of the click that chose
};

std::unique_ptr<Popup> popup;

const MenuItem* item_at_index(int index)
{
    const Menu* menu = popup != nullptr ? find_menu(popup->open.menu) : nullptr;
    if (menu == nullptr || index < 0 || index >= static_cast<int>(menu->items.size())) return nullptr;
    return &menu->items[static_cast<std::size_t>(index)];
}

bool separator(const MenuItem& item) { return is_separator(item); }
bool enabled(const MenuItem& item) { return is_selectable(item); }
// The default item is drawn bold.
gdi::Weight weight_of(const MenuItem& item) { return (item.flags & MF_DEFAULT) != 0 ? gdi::Weight::bold : gdi::Weight::regular; }

// The window menu's items show the caption box that does the same.
bool glyph_for(UINT_PTR id, CaptionButton& kind)
{
    switch (id) {
    case SC_RESTORE: kind = CaptionButton::restore; return true;
    case SC_MINIMIZE: kind = CaptionButton::minimise; return true;
    case SC_MAXIMIZE: kind = CaptionButton::maximise; return true;
    case SC_CLOSE: kind = CaptionButton::close; return true;
    default: return false;
    }
}

void lay_out(const Menu& menu)
{
    int text_width = 0;
    int shortcut_width = 0;
    for (const MenuItem& item : menu.items) {
        if (separator(item)) continue;
        const Label label = parse_label(item.text);
        text_width = std::max(text_width, gdi::text_width(label.text, weight_of(item)));
        shortcut_width = std::max(shortcut_width, gdi::text_width(label.shortcut, weight_of(item)));
    }
    const int inner = kLeftColumn + text_width + (shortcut_width > 0 ? kShortcutGap + shortcut_width : 0) + kRightColumn;
    popup->items.clear();
    int y = kBorder;
    for (const MenuItem& item : menu.items) {
        const int height = separator(item) ? kSeparatorHeight : kItemHeight;
        popup->items.push_back({kBorder, y, kBorder + inner, y + height});
        y += height;
    }
    popup->picture = std::make_shared<gdi::Framebuffer>(inner + 2 * kBorder, y + kBorder, host::current().scale());
}

// Greyed text is embossed: white a pixel down and right, grey over it; on the highlight only grey.
void draw_item_label(gdi::Framebuffer& fb, const Label& label, Point at, int shortcut_right, gdi::Pixel color,
                     bool embossed, gdi::Weight weight)
{
    const auto one = [&](Point p, gdi::Pixel c) {
        draw_label(fb, p, label, c, fb.bounds(), weight);
        if (!label.shortcut.empty()) {
            gdi::draw_text(fb, {shortcut_right - gdi::text_width(label.shortcut, weight) + (p.x - at.x), p.y},
                           label.shortcut, c, fb.bounds(), weight);
        }
    };
    if (embossed) one({at.x + 1, at.y + 1}, kHighlight);
    one(at, color);
}

void draw_item(int index)
{
    const MenuItem* item = item_at_index(index);
    if (item == nullptr) return;
    gdi::Framebuffer& fb = *popup->picture;
    const Rect r = popup->items[static_cast<std::size_t>(index)];
    gdi::fill_rect(fb, r, fb.bounds(), kFace);
    if (separator(*item)) {
        const int middle = r.top + kSeparatorHeight / 2;
        gdi::fill_rect(fb, {r.left + 1, middle - 1, r.right - 1, middle}, fb.bounds(), kShadow);
        gdi::fill_rect(fb, {r.left + 1, middle, r.right - 1, middle + 1}, fb.bounds(), kHighlight);
    } else {
        const bool hot = index == popup->open.hot;
        // Only a greyed item looks it; a disabled one looks normal and cannot be chosen.
        const bool grey = (item->flags & MF_GRAYED) != 0;
        if (hot) gdi::fill_rect(fb, r, fb.bounds(), kSelection);
        const gdi::Pixel color = grey ? kShadow : hot ? kSelectedText : kText;
        const bool embossed = grey && !hot;
        CaptionButton kind{};
        if (popup->open.window_menu && glyph_for(item->id, kind)) {
            const Point at{r.left + (kLeftColumn - 9) / 2, r.top + (kItemHeight - 8) / 2 + 1};
            if (embossed) draw_caption_glyph(fb, {at.x + 1, at.y + 1}, kind, kHighlight);
            draw_caption_glyph(fb, at, kind, color);
        }
        const int text_top = r.top + (r.height() - gdi::line_height()) / 2;
        draw_item_label(fb, parse_label(item->text), {r.left + kLeftColumn, text_top}, r.right - kRightColumn, color, embossed,
                   weight_of(*item));
    }
    popup->dirty.push_back(r);
}

void draw_all()
{
    gdi::Framebuffer& fb = *popup->picture;
    gdi::fill_rect(fb, fb.bounds(), fb.bounds(), kFace);
    draw_raised_edge(fb, fb.bounds());
    for (int i = 0; i < static_cast<int>(popup->items.size()); ++i) draw_item(i);
    popup->dirty.assign(1, fb.bounds());
}

void show_changes()
{
    if (popup->dirty.empty()) return;
    host::current().show_popup({popup->picture, {popup->open.rect.left, popup->open.rect.top}}, popup->dirty);
    popup->dirty.clear();
}

HWND owner_handle() { return popup->open.owner; }

void set_hot(int index, bool by_mouse = false)
{
    if (popup->open.hot == index) return;
    const int previous = popup->open.hot;
    popup->open.hot = index;
    draw_item(previous);
    draw_item(index);
    show_changes();
    announce({Change::popup_highlight, previous, index});
    const MenuItem* item = item_at_index(index);
    if (item == nullptr || (popup->flags & TPM_NONOTIFY) != 0) return;
    // The owner hears of each item highlighted: its command, MF_HILITE with the item's state,
    // MF_SYSMENU for the window menu.
    const UINT flags = MF_HILITE | (item->flags & (MF_GRAYED | MF_DISABLED)) | (popup->open.window_menu ? MF_SYSMENU : 0) |
                       (by_mouse ? MF_MOUSESELECT : 0);
    send(owner_handle(), WM_MENUSELECT, make_wparam(LOWORD(item->id), flags), reinterpret_cast<LPARAM>(popup->open.menu));
}

int item_at(Point point)
{
    for (int i = 0; i < static_cast<int>(popup->items.size()); ++i) {
        const MenuItem* item = item_at_index(i);
        if (item != nullptr && !separator(*item) && popup->items[static_cast<std::size_t>(i)].contains(point)) return i;
    }
    return -1;
}

void finish(const MenuItem* chosen, bool by_mouse)
{
    popup->done = true;
    if (chosen == nullptr) return;
    popup->chosen = chosen->id;
    popup->chosen_by_mouse = by_mouse;
}

// Up and down go round the items that are not separators; greyed ones can be highlighted, not chosen.
void step(int direction)
{
    const int count = static_cast<int>(popup->items.size());
    int index = popup->open.hot;
    for (int tries = 0; tries < count; ++tries) {
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
        const MenuItem* item = item_at_index(index);
        if (item != nullptr && !separator(*item)) {
            set_hot(index);
            return;
        }
    }
}

// A letter chooses the one enabled item it underlines; when several share it, it highlights
// the next of them instead; when none does, the owner is asked (WM_MENUCHAR) and its answer
// followed.
// The item the latest letter highlighted, which the same letter passes on from.
int letter_hot = -1;

void mnemonic(char letter)
{
    const Menu* menu = find_menu(popup->open.menu);
    if (menu == nullptr) return;
    const std::vector<int> matches = mnemonic_items(*menu, letter);
    if (matches.size() == 1) {
        const MenuItem* item = item_at_index(matches.front());
        if (enabled(*item)) {
            set_hot(matches.front());
            finish(item, false);
        }
        return;
    }
    if (!matches.empty()) {
        // Items sharing the letter: the first, then each press the next, as the platform's.
        set_hot(next_of(matches, popup->open.hot == letter_hot ? popup->open.hot : -1));
        letter_hot = popup->open.hot;
        return;
    }
    if ((popup->flags & TPM_NONOTIFY) != 0) return;
    const UINT kind = MF_POPUP | (popup->open.window_menu ? MF_SYSMENU : 0);
    const LRESULT answer = send(owner_handle(), WM_MENUCHAR, make_wparam(static_cast<unsigned char>(letter), kind),
                                reinterpret_cast<LPARAM>(popup->open.menu));
    if (popup == nullptr || popup->done) return;
    const int index = LOWORD(answer);
    switch (HIWORD(answer)) {
    case MNC_EXECUTE:
        if (const MenuItem* item = item_at_index(index); item != nullptr && enabled(*item)) {
            set_hot(index);
            finish(item, false);
        }
        break;
    case MNC_SELECT:
        if (const MenuItem* item = item_at_index(index); item != nullptr && !separator(*item)) set_hot(index);
        break;
    case MNC_CLOSE: finish(nullptr, false); break;
    default: host::current().beep(); break;  // MNC_IGNORE
    }
}

// Left and Right cross to the menu bar from a window menu opened by the keys, where there is a bar.
void cross(int direction)
{
    if (!popup->open.window_menu || popup->loop == MenuLoop::shortcut) return;
    const Window* owner = find_window(owner_handle());
    if (owner == nullptr || menu_item_count(*owner) == 0) return;
    popup->cross = direction;
    finish(nullptr, false);
}

void key_down(unsigned vk, char character)
{
    switch (vk) {
    case VK_UP: step(-1); break;
    case VK_DOWN: step(1); break;
    case VK_LEFT: cross(-1); break;
    case VK_RIGHT: cross(1); break;
    case VK_RETURN: {
        // Enter on a greyed item, as a click on it, leaves the menu open.
        const MenuItem* item = item_at_index(popup->open.hot);
        if (item != nullptr && enabled(*item)) finish(item, false);
        break;
    }
    case VK_ESCAPE:
    case VK_MENU:
    case VK_F10: finish(nullptr, false); break;
    default:
        if (character > ' ') mnemonic(character);
        break;
    }
}

// The pointer's messages come in screen coordinates, wherever the pointer is (the popup holds it).
void pointer_message(const MSG& msg)
{
    const Window* owner = find_window(owner_handle());
    if (owner == nullptr) return;
    const Point screen{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    const Point at{screen.x - owner->rect.left - popup->open.rect.left, screen.y - owner->rect.top - popup->open.rect.top};
    const bool inside = popup->picture->bounds().contains(at);
    const int item = inside ? item_at(at) : -1;
    // Without TPM_RIGHTBUTTON the right button chooses nothing; a press of it outside still closes.
    const bool right = msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP;
    const bool chooses = !right || (popup->flags & TPM_RIGHTBUTTON) != 0;
    switch (msg.message) {
    case WM_MOUSEMOVE:
        // Leaving the popup leaves the highlight where it was.
        if (inside) set_hot(item, true);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (!inside) finish(nullptr, true);  // a press anywhere else closes it, and goes no further
        else if (chooses) set_hot(item, true);
        break;
    default:
        if (!chooses) break;
        if (const MenuItem* chosen = item_at_index(item); chosen != nullptr && enabled(*chosen)) {
            popup->chosen_at = screen;
            finish(chosen, true);
        }
        break;
    }
}

}  // namespace

const OpenPopup* open_popup() { return popup != nullptr && !popup->done ? &popup->open : nullptr; }

int popup_item_count() { return popup != nullptr ? static_cast<int>(popup->items.size()) : 0; }

Rect popup_item_rect(int index)
{
    if (index < 0 || index >= popup_item_count()) return {};
    return popup->items[static_cast<std::size_t>(index)];
}

std::string popup_item_label(int index)
{
    const MenuItem* item = item_at_index(index);
    return item == nullptr ? std::string{} : parse_label(item->text).text;
}

bool popup_item_separator(int index)
{
    const MenuItem* item = item_at_index(index);
    return item != nullptr && separator(*item);
}

bool popup_item_enabled(int index)
{
    const MenuItem* item = item_at_index(index);
    return item != nullptr && enabled(*item);
}

void choose_popup_item(int index)
{
    const MenuItem* item = item_at_index(index);
    if (open_popup() == nullptr || item == nullptr || !enabled(*item)) return;
    set_hot(index);
    finish(item, false);
}

void popup_takes_message(const MSG& msg, char character)
{
    if (open_popup() == nullptr) return;
    if (msg.hwnd == menu_loop_window()) pointer_message(msg);
    else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) key_down(static_cast<unsigned>(msg.wParam), character);
}

bool popup_takes_event(const host::Event& event)
{
    if (open_popup() == nullptr) return false;
    switch (event.kind) {
    case host::EventKind::pointer_left: return true;
    case host::EventKind::popup_closed: finish(nullptr, false); return true;
    case host::EventKind::popup_moved:
        // Shown elsewhere (moved in from a screen's edge): where it is, for those who ask.
        popup->open.rect = popup->picture->bounds().offset(event.point.x, event.point.y);
        return true;
    // Losing the focus or a request to close ends the menu first; the window then hears of it.
    case host::EventKind::focus_out:
    case host::EventKind::close:
    case host::EventKind::destroyed:
    case host::EventKind::minimized: finish(nullptr, false); return false;
    default: return false;
    }
}

void reset_popups() { popup.reset(); }

namespace {

// The popup's corner for TrackPopupMenu's alignment flags: `at` is its left, centre or right,
// and its top, middle or bottom.
Point aligned(Point at, UINT flags, Size size)
{
    if ((flags & TPM_RIGHTALIGN) != 0) at.x -= size.width;
    else if ((flags & TPM_CENTERALIGN) != 0) at.x -= size.width / 2;
    if ((flags & TPM_BOTTOMALIGN) != 0) at.y -= size.height;
    else if ((flags & TPM_VCENTERALIGN) != 0) at.y -= size.height / 2;
    return at;
}

}  // namespace

// The loop: messages are dispatched as the program's own loop would, until a choice or a
// cancel ends it; the menu's own input the queue hands to it (menu_loop.h).
Tracked track_popup(HMENU handle, UINT flags, Point screen, Window& owner, bool window_menu, MenuLoop loop)
{
    const Menu* menu = find_menu(handle);
    if (open_popup() != nullptr || menu == nullptr || menu->items.empty() || !owner.visible) return {};
    if (loop != MenuLoop::inside_bar) cancel_menu_loop(owner);
    const HWND owner_hwnd = owner.handle;
    const bool notify = (flags & TPM_NONOTIFY) == 0;
    if (notify) {
        if (loop != MenuLoop::inside_bar) {
            send(owner_hwnd, WM_ENTERMENULOOP, loop == MenuLoop::shortcut ? TRUE : FALSE, 0);
            send(owner_hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(handle), 0);
        }
        send(owner_hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), make_lparam(0, window_menu ? 1 : 0));
    }
    Window* window = find_window(owner_hwnd);
    menu = find_menu(handle);
    if (window == nullptr || menu == nullptr || menu->items.empty()) return {};
    popup = std::make_unique<Popup>();
    letter_hot = -1;
    popup->flags = flags;
    popup->loop = loop;
    popup->open.menu = handle;
    popup->open.owner = owner_hwnd;
    popup->open.window_menu = window_menu;
    lay_out(*menu);
    const gdi::Framebuffer& picture = *popup->picture;
    const Point corner = aligned(screen, flags, {picture.width, picture.height});
    const Point at{corner.x - window->rect.left, corner.y - window->rect.top};
    popup->open.rect = picture.bounds().offset(at.x, at.y);
    draw_all();
    present_pending();
    show_changes();
    announce({Change::popup_shown, -1, -1, true});
    if (loop != MenuLoop::shortcut) set_hot(0);
    while (!popup->done) {
        MSG msg;
        if (next_due_message(msg, nullptr, 0, 0, [] { return popup->done; })) {
            if (msg.message == WM_QUIT) {
                // The quit message ends the menu and stays for the program's own loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                finish(nullptr, false);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (!popup->done) {
            wait_for_input();
        }
        if (find_window(owner_hwnd) == nullptr) finish(nullptr, false);
    }
    host::current().close_popup();
    const Popup ended = std::move(*popup);
    popup.reset();
    announce({Change::popup_shown, -1, -1, false});
    // Crossing to the bar, or opened from it, the bar's loop goes on and ends it.
    const bool loop_ends = loop != MenuLoop::inside_bar && ended.cross == 0;
    if (find_window(owner_hwnd) != nullptr && notify) {
        if (loop_ends) send(owner_hwnd, WM_MENUSELECT, make_wparam(0, 0xFFFF), 0);
        send(owner_hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(handle), make_lparam(0, window_menu ? MF_SYSMENU : 0));
        if (loop_ends) send(owner_hwnd, WM_EXITMENULOOP, loop == MenuLoop::shortcut ? TRUE : FALSE, 0);
    }
    if (loop_ends) announce({Change::menu_loop_ended});
    // TPM_RETURNCMD and TPM_NONOTIFY leave the command to the caller; otherwise a window menu's
    // goes as WM_SYSCOMMAND (lParam where it was clicked, 0 by the keyboard), another's as WM_COMMAND.
    if (ended.chosen != 0 && (flags & (TPM_RETURNCMD | TPM_NONOTIFY)) == 0) {
        if (window_menu) {
            post_message(owner_hwnd, WM_SYSCOMMAND, ended.chosen,
                         ended.chosen_by_mouse ? make_lparam(ended.chosen_at.x, ended.chosen_at.y) : 0);
        } else {
            post_message(owner_hwnd, WM_COMMAND, LOWORD(ended.chosen), 0);
        }
    }
    return {ended.chosen, ended.cross};
}


}  // namespace win32::user

using win32::user::Window;

// x and y are screen coordinates of the point the alignment flags place the popup by; with
// TPM_RETURNCMD the command chosen is returned (0 for none), otherwise it is posted (WM_SYSCOMMAND
// for the window menu, WM_COMMAND for others, nothing with TPM_NONOTIFY) and TRUE returned. A
// popup already open, a hidden owner or an empty menu shows nothing and fails.
BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    Window* window = win32::user::find_window(hWnd);
    const win32::user::Menu* menu = win32::user::find_menu(hMenu);
    if (window == nullptr || menu == nullptr || menu->items.empty() || !window->visible ||
        win32::user::open_popup() != nullptr) {
        return FALSE;
    }
    const UINT_PTR chosen = win32::user::track_popup(hMenu, uFlags, {x, y}, *window, hMenu == window->system_menu,
                                               win32::user::MenuLoop::shortcut).chosen;
    return (uFlags & TPM_RETURNCMD) != 0 ? static_cast<BOOL>(chosen) : TRUE;
}
