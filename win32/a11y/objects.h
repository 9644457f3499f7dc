// The tree's objects on the accessibility bus: the AT-SPI interfaces each node answers by,
// and the events the bridge sends about them.
#ifndef PLOTVANE_WIN32_A11Y_OBJECTS_H
#define PLOTVANE_WIN32_A11Y_OBJECTS_H

#include <string>

#include "win32/a11y/connection.h"
#include "win32/a11y/tree.h"
#include "win32/a11y/message.h"

namespace win32::a11y {

// What the objects need of the connection they are served on.
struct Peer {
    std::string unique_name;  // ours on the accessibility bus
    std::string desktop_name = "";  // the registry's desktop: the application's parent
    std::string desktop_path = "/org/a11y/atspi/null";
    int application_id = 0;  // set by the registry
};
Peer& peer();

// The answer to a method call made of our objects: its return, or the error a bus peer expects
// (no such object, interface, method or property, or arguments of another signature).
wire::Message answer(const wire::Message& call);
// Answers `call` on `bus`, unless it asked for no reply.
void serve_call(Connection& bus, const wire::Message& call);

// An AT-SPI event from `node`: `group` is "Object" or "Window", `member` e.g. "StateChanged",
// with its detail, two numbers and, for children changes, the child as the event's data.
void emit(Connection& bus, const Node& node, const char* group, const char* member, const char* detail, int detail1,
          int detail2, const Node* child = nullptr);

}  // namespace win32::a11y

#endif
