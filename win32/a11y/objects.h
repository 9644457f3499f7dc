// The tree's objects on the accessibility bus: the AT-SPI interfaces each node answers by,
// and the events the bridge sends about them.
#ifndef PLOTVANE_WIN32_A11Y_OBJECTS_H
#define PLOTVANE_WIN32_A11Y_OBJECTS_H

#include <systemd/sd-bus.h>

#include <string>

#include "win32/a11y/tree.h"

namespace win32::a11y {

// What the objects need of the connection they are served on.
struct Peer {
    std::string unique_name;  // ours on the accessibility bus
    std::string desktop_name = "";  // the registry's desktop: the application's parent
    std::string desktop_path = "/org/a11y/atspi/null";
    int application_id = 0;  // set by the registry
};
Peer& peer();

// Puts the interfaces' tables on `bus`; false when sd-bus refused them.
bool serve_objects(sd_bus* bus);

// An AT-SPI event from `node`: `group` is "Object" or "Window", `member` e.g. "StateChanged",
// with its detail, two numbers and, for children changes, the child as the event's data.
void emit(sd_bus* bus, const Node& node, const char* group, const char* member, const char* detail, int detail1,
          int detail2, const Node* child = nullptr);

}  // namespace win32::a11y

#endif
