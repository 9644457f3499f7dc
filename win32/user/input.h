// Host input turned into the messages the platform would post or send.
#ifndef PLOTVANE_WIN32_USER_INPUT_H
#define PLOTVANE_WIN32_USER_INPUT_H

#include "win32/host/host.h"

namespace win32::user {

void route_event(const host::Event& event);

}  // namespace win32::user

#endif
