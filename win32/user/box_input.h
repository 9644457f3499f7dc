// A message box's own input, the same wherever a host shows one: a click on a button, or on the
// close box where Esc works; Enter for the focused button; Space pressed and released on it;
// Esc; Tab, Shift+Tab and the arrows to move the focus; a button's underlined letter.
// MessageBoxA's loop feeds it the box's messages.
#ifndef PLOTVANE_WIN32_USER_BOX_INPUT_H
#define PLOTVANE_WIN32_USER_BOX_INPUT_H

#include <utility>

#include "win32/geometry.h"
#include "win32/host/host.h"

namespace win32::user {

class BoxInput {
public:
    explicit BoxInput(host::MessageBoxView& view);
    // Each returns the id of the button chosen, or 0 while the box stays; `changed` says the
    // picture was drawn again (the focus moved) and must be shown.
    int press(Point in_picture);
    int release(Point in_picture);
    int key(unsigned vk, bool down, bool shift, char character);
    bool changed() { return std::exchange(changed_, false); }
    // Whether the press was on the close box (a Wayland caption press moves the box otherwise).
    bool on_close_box(Point in_picture) const;

private:
    void focus(int index);

    host::MessageBoxView& view_;
    int pressed_ = -1;  // the button pressed with the pointer; -2 the close box
    bool space_down_ = false;
    bool changed_ = false;
};

}  // namespace win32::user

#endif
