// The message box being shown, for those that read the layer's state (the accessibility bridge).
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

}  // namespace win32::user

#endif
