// The message box being shown, for those that read the layer's state (the accessibility bridge),
// and its loop's input.
#ifndef PLOTVANE_WIN32_USER_MESSAGE_BOX_H
#define PLOTVANE_WIN32_USER_MESSAGE_BOX_H

#include <windows.h>

#include "win32/host/host.h"

namespace win32::user {

struct OpenMessageBox {
    host::MessageBoxView* view = nullptr;
    UINT style = 0;
};

// The box MessageBoxA shows now; nullptr when none is shown.
const OpenMessageBox* open_message_box();

// While the box runs its input goes to this window, which no window answers to: the pointer's
// messages with the point in the box's picture, the keys, and WM_CLOSE when the desktop closed
// the box. The queue hands them to the box: whether it took the message.
HWND message_box_window();
bool message_box_takes(const MSG& msg, char character);

}  // namespace win32::user

#endif
