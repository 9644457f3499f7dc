// The accessible objects, read from the layer each time they are asked for: the application,
// the main window's frame with its menu bar, items and client area, and an open message box
// with its text and OK button, and an open popup menu with its items. Nothing is copied, so the tree is always the layer's own.
#ifndef PLOTVANE_WIN32_A11Y_TREE_H
#define PLOTVANE_WIN32_A11Y_TREE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32::a11y {

inline constexpr const char* kPathPrefix = "/org/a11y/atspi/accessible";

enum class Kind { application, frame, menu_bar, menu_item, client, box, box_text, box_button, popup, popup_item };

struct Node {
    Kind kind = Kind::application;
    int index = 0;  // of a menu item or a popup's item
    bool operator==(const Node&) const = default;
};

// Roles and states as AT-SPI numbers them.
namespace role {
inline constexpr unsigned alert = 2, dialog = 16, drawing_area = 18, frame = 23, label = 29, menu_bar = 34,
                          menu = 33, menu_item = 35, push_button = 43, separator = 50,
                          application = 75;
}
namespace state {
inline constexpr unsigned active = 1, enabled = 8, focusable = 11, focused = 12, iconified = 15, modal = 16, resizable = 21,
                          selectable = 22, selected = 23, sensitive = 24, showing = 25, visible = 30;
}

// The node an object path names, if it exists now; a stable pointer.
const Node* node_at(const char* path);
std::string path_of(const Node& node);

std::vector<Node> children_of(const Node& node);
std::optional<Node> parent_of(const Node& node);  // none for the application: the desktop is its parent
int index_in_parent(const Node& node);

std::string name_of(const Node& node);
unsigned role_of(const Node& node);
const char* role_name(unsigned role);
std::array<std::uint32_t, 2> states_of(const Node& node);
std::vector<const char*> interfaces_of(const Node& node);

struct Extents {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// Coordinate type 0: the screen (where the host knows the window's place, else as 1); 1: the
// window; 2: the parent.
Extents extents_of(const Node& node, unsigned coordinate_type);
// The deepest node at a point, given in `coordinate_type` coordinates.
std::optional<Node> node_at_point(const Node& within, int x, int y, unsigned coordinate_type);

// "click" on menu items and the OK button; true when it was done (posted or pressed).
int action_count(const Node& node);
bool do_action(const Node& node, int index);

// The text of the message box's label, its lines joined by line feeds.
std::string text_of(const Node& node);

}  // namespace win32::a11y

#endif
