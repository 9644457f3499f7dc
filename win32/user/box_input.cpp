#include "win32/user/box_input.h"

#include <cctype>
#include <utility>

#include "win32/user/constants.h"
#include "win32/user/menu.h"

namespace win32::user {
namespace {

constexpr int kOnCloseBox = -2;

}  // namespace

BoxInput::BoxInput(host::MessageBoxView& view) : view_(view)
{
    view_.focused = view_.default_button;
}

bool BoxInput::on_close_box(Point p) const { return view_.close_box.contains(p); }

void BoxInput::focus(int index)
{
    const int count = static_cast<int>(view_.buttons.size());
    if (count == 0) return;
    index = (index % count + count) % count;
    if (index == view_.focused) return;
    view_.focused = index;
    if (view_.draw_focus) view_.draw_focus(index);
    changed_ = true;
}

int BoxInput::press(Point p)
{
    pressed_ = -1;
    if (on_close_box(p)) pressed_ = kOnCloseBox;
    for (std::size_t i = 0; i < view_.buttons.size(); ++i) {
        if (view_.buttons[i].rect.contains(p)) {
            pressed_ = static_cast<int>(i);
            focus(pressed_);  // a pressed button takes the focus
        }
    }
    return 0;
}

int BoxInput::release(Point p)
{
    const int pressed = pressed_;
    pressed_ = -1;
    // The close box is greyed where Esc does nothing.
    if (pressed == kOnCloseBox) return on_close_box(p) ? view_.escape_id : 0;
    if (pressed < 0 || !view_.buttons[static_cast<std::size_t>(pressed)].rect.contains(p)) return 0;
    return view_.buttons[static_cast<std::size_t>(pressed)].id;
}

int BoxInput::key(unsigned vk, bool down, bool shift, char character)
{
    if (view_.buttons.empty()) return view_.escape_id;
    const int focused_id = view_.buttons[static_cast<std::size_t>(view_.focused)].id;
    if (!down) {
        // Space presses the focused button; it acts when the key comes up.
        const bool pressed = space_down_ && vk == VK_SPACE;
        if (vk == VK_SPACE) space_down_ = false;
        return pressed ? focused_id : 0;
    }
    switch (vk) {
    case VK_RETURN: return focused_id;
    case VK_ESCAPE: return view_.escape_id;
    case VK_SPACE: space_down_ = true; return 0;
    case VK_TAB: focus(view_.focused + (shift ? -1 : 1)); return 0;
    case VK_LEFT:
    case VK_UP: focus(view_.focused - 1); return 0;
    case VK_RIGHT:
    case VK_DOWN: focus(view_.focused + 1); return 0;
    default: break;
    }
    // A button's underlined letter chooses it (Y for Yes, N for No, R for Retry).
    const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    for (const host::MessageBoxButton& button : view_.buttons) {
        const Label label = parse_label(button.label);
        if (character > ' ' && label.underline >= 0 &&
            upper(label.text[static_cast<std::size_t>(label.underline)]) == upper(character)) {
            return button.id;
        }
    }
    return 0;
}

}  // namespace win32::user
