// MessageBoxA: the layer draws the box, the host shows it modally and says which button was chosen.
// Laid out as the platform lays it out: the style's icon at the top left, the text beside it
// (centred on the icon when shorter), the buttons centred below both, the box sized to fit;
// around it a dialog frame with the caption and its close box.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/user/announce.h"
#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/host/host.h"
#include "win32/user/message_box.h"
#include "win32/user/constants.h"
#include "win32/user/window.h"
#include "win32/user/classic_look.h"
#include "win32/user/frame.h"
#include "win32/user/box_input.h"
#include "win32/user/icons.h"
#include "win32/user/input.h"
#include "win32/user/queue.h"
#include "win32/user/menu.h"
#include "win32/user/menu_bar.h"

namespace win32::user {
namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kDialogFrame = 3;  // a raised edge and one pixel of face
// However long the text, the box stays a picture a screen can show; what does not fit is cut.
constexpr int kMaxTextSide = 4000;

// A carriage return, a line feed or the pair of them breaks the line once.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (c == '\r' || c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// The buttons of the styles a small program uses, left to right, with what each returns; the
// others (Abort/Retry/Ignore, Cancel/Try Again/Continue) are refused.
struct ButtonSet {
    UINT style;
    std::vector<std::pair<const char*, int>> buttons;
    int escape_id;  // Esc and the close box: Cancel, or OK when it stands alone
};
const ButtonSet* button_set(UINT style)
{
    static const ButtonSet kSets[] = {
        {MB_OK, {{"OK", IDOK}}, IDOK},
        {MB_OKCANCEL, {{"OK", IDOK}, {"Cancel", IDCANCEL}}, IDCANCEL},
        {MB_YESNOCANCEL, {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}}, IDCANCEL},
        {MB_YESNO, {{"&Yes", IDYES}, {"&No", IDNO}}, 0},
        {MB_RETRYCANCEL, {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}}, IDCANCEL},
    };
    for (const ButtonSet& set : kSets) {
        if (set.style == (style & MB_TYPEMASK)) return &set;
    }
    return nullptr;
}

constexpr int kButtonGap = 6;  // between buttons (chosen: as the classic boxes space them)

// A push button: raised, its label centred with the '&' letter underlined. The one with the
// focus is the default push button: a dark outline around its raised edge, and a dotted focus
// rectangle inside it around the text.
void draw_button(gdi::Framebuffer& fb, const host::MessageBoxButton& button, bool focused)
{
    const Rect& r = button.rect;
    gdi::fill_rect(fb, r, fb.bounds(), kFace);
    const Label label = parse_label(button.label);
    const int inset = (r.width() - gdi::text_width(label.text)) / 2;
    if (focused) {
        const Rect outline[] = {{r.left, r.top, r.right, r.top + 1}, {r.left, r.bottom - 1, r.right, r.bottom},
                                {r.left, r.top, r.left + 1, r.bottom}, {r.right - 1, r.top, r.right, r.bottom}};
        for (const Rect& side : outline) gdi::fill_rect(fb, side, fb.bounds(), kText);
        draw_raised_edge(fb, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    } else {
        draw_raised_edge(fb, r);
    }
    draw_label(fb, {r.left + inset, r.top + (r.height() - gdi::line_height()) / 2}, label, kText, r);
    if (!focused) return;
    const Rect focus{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    const auto dot = [&fb](int x, int y) { gdi::fill_rect(fb, {x, y, x + 1, y + 1}, fb.bounds(), kText); };
    for (int x = focus.left; x < focus.right; x += 2) {
        dot(x, focus.top);
        dot(x, focus.bottom - 1);
    }
    for (int y = focus.top; y < focus.bottom; y += 2) {
        dot(focus.left, y);
        dot(focus.right - 1, y);
    }
}

host::MessageBoxView render(const std::string& caption, const std::string& text, UINT style, const ButtonSet& set)
{
    host::MessageBoxView box;
    box.caption = caption;
    box.text = text;
    box.lines = split_lines(text);
    const BoxIcon icon = icon_for_style(style);
    const int icon_space = icon == BoxIcon::none ? 0 : kIconSize + kMargin;
    int text_width = 0;
    for (const std::string& line : box.lines) text_width = std::max(text_width, gdi::text_width(line));
    const int line_height = gdi::line_height() + 2;
    text_width = std::min(text_width, kMaxTextSide);
    const int text_height = std::min(kMaxTextSide, line_height * static_cast<int>(std::min<std::size_t>(box.lines.size(), kMaxTextSide)));
    const int body_height = icon == BoxIcon::none ? text_height : std::max(text_height, kIconSize);

    const int count = static_cast<int>(set.buttons.size());
    const int buttons_width = count * kButtonWidth + (count - 1) * kButtonGap;
    const int content_width = std::max(icon_space + text_width, std::max(buttons_width, 2 * kButtonWidth)) + 2 * kMargin;
    const int content_height = kMargin + body_height + kMargin + kButtonHeight + kMargin;
    const int width = content_width + 2 * kDialogFrame;
    const int height = content_height + 2 * kDialogFrame + kCaptionHeight;
    box.content = {kDialogFrame, kDialogFrame + kCaptionHeight, kDialogFrame + content_width,
                   kDialogFrame + kCaptionHeight + content_height};

    auto picture = std::make_shared<gdi::Framebuffer>(width, height, host::current().scale());
    gdi::Framebuffer& fb = *picture;
    gdi::fill_rect(fb, fb.bounds(), fb.bounds(), kFace);
    draw_raised_edge(fb, fb.bounds());
    const Rect title_bar{kDialogFrame, kDialogFrame, width - kDialogFrame, kDialogFrame + kCaptionHeight - 1};
    gdi::fill_rect(fb, title_bar, fb.bounds(), kSelection);
    box.close_box = {title_bar.right - 2 - kCaptionButtonWidth, title_bar.top + 2, title_bar.right - 2,
                     title_bar.top + 2 + kCaptionButtonHeight};
    gdi::draw_text_in(fb, {title_bar.left, title_bar.top, box.close_box.left - 2, title_bar.bottom}, 3, caption,
                      kSelectedText, gdi::Weight::bold);
    // Without a Cancel the close box does nothing, and is greyed.
    draw_caption_button(fb, box.close_box, CaptionButton::close, false, set.escape_id == 0);

    const Point body{box.content.left + kMargin, box.content.top + kMargin};
    draw_icon(fb, body, icon);
    const int text_top = body.y + (body_height - text_height) / 2;
    box.text_area = intersect({body.x + icon_space, text_top, body.x + icon_space + text_width, text_top + text_height},
                              fb.bounds());
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        gdi::draw_text(fb, {body.x + icon_space, text_top + static_cast<int>(i) * line_height}, box.lines[i], kText,
                       fb.bounds());
    }
    const int button_top = body.y + body_height + kMargin;
    int button_left = box.content.left + (content_width - buttons_width) / 2;
    for (const auto& [label, id] : set.buttons) {
        box.buttons.push_back({{button_left, button_top, button_left + kButtonWidth, button_top + kButtonHeight}, id, label});
        button_left += kButtonWidth + kButtonGap;
    }
    // MB_DEFBUTTON2 to 4 pick the default; one past the last is the first.
    const int wanted = static_cast<int>((style & MB_DEFMASK) >> 8);
    box.default_button = wanted < count ? wanted : 0;
    box.focused = box.default_button;
    box.escape_id = set.escape_id;
    for (int i = 0; i < count; ++i) draw_button(fb, box.buttons[static_cast<std::size_t>(i)], i == box.focused);
    gdi::Framebuffer* drawn = picture.get();
    const std::vector<host::MessageBoxButton> buttons = box.buttons;
    box.draw_focus = [drawn, buttons, previous = box.focused](int focused) mutable {
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) draw_button(*drawn, buttons[static_cast<std::size_t>(i)], i == focused);
        announce({Change::box_focus, previous, focused});
        previous = focused;
    };
    box.picture = std::move(picture);
    return box;
}

OpenMessageBox shown_box;

// The box's loop: its input, and the button chosen (0 while none is).
struct RunningBox {
    BoxInput* input = nullptr;
    int chosen = 0;
    bool active = false;  // it has had the keyboard
};
RunningBox running;

bool box_answered() { return running.chosen != 0 || (shown_box.view != nullptr && shown_box.view->pressed_id != 0); }

// What the box returns when it is ended without a button: its close box's answer, or the
// default button where the close box does nothing.
int closing_answer(const host::MessageBoxView& view)
{
    if (view.escape_id != 0) return view.escape_id;
    return view.buttons.empty() ? IDOK : view.buttons[static_cast<std::size_t>(view.default_button)].id;
}

}  // namespace

const OpenMessageBox* open_message_box() { return shown_box.view != nullptr ? &shown_box : nullptr; }

HWND message_box_window() { return reinterpret_cast<HWND>(std::uintptr_t{0x8020}); }

bool message_box_takes(const MSG& msg, char character)
{
    if (msg.hwnd != message_box_window()) return false;
    if (running.input == nullptr || running.chosen != 0) return true;  // left over: nowhere
    BoxInput& input = *running.input;
    const Point at{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: running.chosen = input.key(static_cast<unsigned>(msg.wParam), true, key_down(VK_SHIFT), character); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: running.chosen = input.key(static_cast<unsigned>(msg.wParam), false, key_down(VK_SHIFT), 0); break;
    case WM_LBUTTONDOWN: running.chosen = input.press(at); break;
    case WM_LBUTTONUP: running.chosen = input.release(at); break;
    case WM_CLOSE: running.chosen = closing_answer(*shown_box.view); break;
    case WM_ACTIVATE:
        // The box has the keyboard: now a screen reader may read it and the user answer it.
        if (!running.active) announce({Change::message_box_active});
        running.active = true;
        break;
    default: break;
    }
    if (input.changed()) host::current().show_message_box(*shown_box.view);
    return true;
}

}  // namespace win32::user

// The box's buttons by style, the default by MB_DEFBUTTONn; a style with other buttons than OK,
// OK/Cancel, Yes/No(/Cancel) or Retry/Cancel is refused with 0, showing nothing.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    const win32::user::ButtonSet* set = win32::user::button_set(uType);
    if (set == nullptr) return 0;
    // A missing caption reads "Error", as documented. The owner, if any, takes no input while
    // the box runs.
    win32::user::Window* owner = win32::user::find_window(hWnd);
    const bool owner_was_enabled = owner != nullptr && !owner->disabled;
    if (owner_was_enabled) owner->disabled = true;
    const std::string caption = lpCaption != nullptr ? lpCaption : "Error";
    win32::host::MessageBoxView view = win32::user::render(caption, lpText != nullptr ? lpText : "", uType, *set);
    win32::user::shown_box = {&view, uType};
    win32::user::announce({win32::user::Change::message_box_shown, -1, -1, true});
    // A modal loop over the one queue, as the platform's: the box takes its own messages
    // (message_box_takes), everything else is dispatched as the program's loop would.
    win32::user::BoxInput input(view);
    win32::user::running = {&input, 0, false};
    win32::host::current().show_message_box(view);
    while (!win32::user::box_answered()) {
        MSG msg;
        if (win32::user::next_due_message(msg, nullptr, 0, 0, win32::user::box_answered)) {
            if (msg.message == WM_QUIT) {
                // The quit message ends the box as its close box would, and stays for the loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                win32::user::running.chosen = win32::user::closing_answer(view);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (!win32::user::box_answered()) {
            win32::user::wait_for_input();
        }
    }
    const int chosen = view.pressed_id != 0 ? view.pressed_id : win32::user::running.chosen;
    win32::user::running = {};
    win32::host::current().close_message_box();
    win32::user::shown_box = {};
    win32::user::announce({win32::user::Change::message_box_shown, -1, -1, false});
    if (owner_was_enabled && (owner = win32::user::find_window(hWnd)) != nullptr) owner->disabled = false;
    return chosen;
}
