/*
 * Presents the main window, an open message box and an open popup menu as one tree of nodes, where
 * a node is no more than a kind and an index. What a node stands for is looked up in the user
 * module's live state at the time of the call, since a client may keep a path long after its item
 * or box has gone. exists() is the gate for that: the lookups that go through box() or
 * shown_window() unchecked rely on it having said yes. node_at and path_of translate between paths
 * and nodes, children_of and parent_of give the tree its shape, and do_action hands a request on
 * to the box, the popup or the message queue.
 */
#include "win32/a11y/tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "win32/host/host.h"
#include "win32/user/frame.h"
#include "win32/user/menu.h"
#include "win32/user/message_box.h"
#include "win32/user/popup_menu.h"
#include "win32/user/queue.h"
#include "win32/user/window.h"
#include "win32/user/menu_bar.h"
#include "win32/user/menu_loop.h"
#include "win32/user/window_menu.h"

namespace win32::a11y {
namespace {

// The counts below are cut to these limits, so what lies beyond them is not in the tree. node_at
// reads at most two digits for an item and one for a button, which bounds how far these can be
// raised.
constexpr int kMaxItems = 64;
constexpr int kMaxButtons = 4;

// Stable storage for the nodes node_at hands out.
struct Nodes {
    // Filled once and not changed afterwards. An entry is only a kind and an index, so it can
    // exist here while the thing it names does not.
    Node application{Kind::application};
    Node frame{Kind::frame};
    Node menu_bar{Kind::menu_bar};
    Node client{Kind::client};
    Node box{Kind::box};
    Node box_text{Kind::box_text};
    Node box_buttons[kMaxButtons];
    Node popup{Kind::popup};
    Node items[kMaxItems];
    Node popup_items[kMaxItems];
    Nodes()
    {
        // The index makes the entries differ: path_of puts it into the path, and index_in_parent
        // needs it to tell siblings apart.
        for (int i = 0; i < kMaxItems; ++i) {
            items[i] = {Kind::menu_item, i};
            popup_items[i] = {Kind::popup_item, i};
        }
        for (int i = 0; i < kMaxButtons; ++i) box_buttons[i] = {Kind::box_button, i};
    }
};
Nodes nodes;

// A hidden main window counts as none, which takes the frame, its menu bar and items, the client
// and the popup out of the tree together. A minimised one still counts; states_of deals with that.
user::Window* shown_window()
{
    user::Window* window = user::main_window();
    return window != nullptr && window->visible ? window : nullptr;
}

const user::OpenMessageBox* box() { return user::open_message_box(); }

// Cut to the storage in Nodes: a box with 6 buttons shows its first 4.
int button_count() { return box() != nullptr ? std::min(static_cast<int>(box()->view->buttons.size()), kMaxButtons) : 0; }

// Zero when no popup is open, so popup items need no test of their own for that.
int popup_count() { return user::open_popup() != nullptr ? std::min(user::popup_item_count(), kMaxItems) : 0; }

int item_count()
{
    const user::Window* window = shown_window();
    return window == nullptr ? 0 : std::min(user::menu_item_count(*window), kMaxItems);
}

// True when the node is there right now. A yes holds only until the window, box or popup changes,
// so it is asked again in each query and not remembered.
bool exists(const Node& node)
{
    switch (node.kind) {
    case Kind::application: return true;
    case Kind::frame:
    case Kind::client: return shown_window() != nullptr;
    case Kind::menu_bar: return shown_window() != nullptr && shown_window()->menu != nullptr;
    // item_count() is 0 without a shown window, so the index test covers that case too.
    case Kind::menu_item: return node.index >= 0 && node.index < item_count();
    case Kind::box:
    case Kind::box_text:
    case Kind::box_button: return box() != nullptr && node.index >= 0 && node.index < button_count();
    case Kind::popup: return user::open_popup() != nullptr && shown_window() != nullptr;
    case Kind::popup_item: return shown_window() != nullptr && node.index >= 0 && node.index < popup_count();
    }
    return false;
}

bool on_box(const Node& node) { return node.kind == Kind::box || node.kind == Kind::box_text || node.kind == Kind::box_button; }

// The node's rectangle in its picture: the main window's framebuffer or the box's.
Rect picture_rect(const Node& node)
{
    // The node must exist: box(), shown_window() and open_popup() are used from here on without a
    // test for null.
    if (on_box(node)) {
        const host::MessageBoxView& view = *box()->view;
        if (node.kind == Kind::box_text) return view.text_area;
        if (node.kind == Kind::box_button) return view.buttons[static_cast<std::size_t>(node.index)].rect;
        return view.picture->bounds();
    }
    const user::Window& window = *shown_window();
    switch (node.kind) {
    case Kind::frame: return window.framebuffer->bounds();
    case Kind::menu_bar: return user::menu_bar_rect(window);
    case Kind::menu_item: return user::menu_item_visible_rect(window, node.index);
    case Kind::client: return user::client_area(window);
    case Kind::popup: return user::open_popup()->rect;
    case Kind::popup_item: {
        const Rect popup = user::open_popup()->rect;
        // An item's rectangle is relative to the popup, so it is moved by the popup's corner: with
        // the popup's top at 20, an item at 18 lies at 38 in the window's picture.
        return user::popup_item_rect(node.index).offset(popup.left, popup.top);
    }
    default: return {};
    }
}

// An item's or a button's name: its label as it reads ("&&" is one ampersand).
std::string without_ampersands(const std::string& text) { return user::parse_label(text).text; }

}  // namespace

// Returns a pointer into `nodes`, which the caller does not own. Null stands for a path outside
// the prefix, an unknown name, and a known name whose node does not exist now.
const Node* node_at(const char* path)
{
    const std::size_t prefix = std::strlen(kPathPrefix);
    // After the match path[prefix] is at worst the terminating null, so it can be read. Asking for
    // a slash there refuses a longer word that merely begins like the prefix.
    if (std::strncmp(path, kPathPrefix, prefix) != 0 || path[prefix] != '/') return nullptr;
    const std::string name = path + prefix + 1;
    const Node* node = nullptr;
    if (name == "root") node = &nodes.application;
    else if (name == "frame") node = &nodes.frame;
    else if (name == "menubar") node = &nodes.menu_bar;
    else if (name == "client") node = &nodes.client;
    else if (name == "box") node = &nodes.box;
    else if (name == "box/text") node = &nodes.box_text;
    else if (name.size() == 12 && name.starts_with("box/button/") && name[11] >= '0' && name[11] < '0' + kMaxButtons) {
        // "box/button/" has 11 characters, so the digit is at 11: "box/button/2" gives
        // box_buttons[2].
        node = &nodes.box_buttons[name[11] - '0'];
    }
    else if (name == "popup") node = &nodes.popup;
    else {
        // The arrays decay to pointers in the pairs, so `list` refers to the storage itself and
        // &list[index] outlives the loop.
        for (const auto& [stem, list] : {std::pair{std::string("item/"), nodes.items}, {std::string("popup/item/"), nodes.popup_items}}) {
            // One or two characters must follow the stem: "item/7" and "item/63" pass, "item/" and
            // "item/100" do not.
            if (!name.starts_with(stem) || name.size() <= stem.size() || name.size() > stem.size() + 2) continue;
            char* end = nullptr;
            const long index = std::strtol(name.c_str() + stem.size(), &end, 10);
            // The number must reach the end of the name, which refuses "item/6x". "item/64" is
            // read whole but lies past the storage.
            if (*end == '\0' && index >= 0 && index < kMaxItems) node = &list[index];
        }
    }
    return node != nullptr && exists(*node) ? node : nullptr;
}

// The reverse of node_at; a new kind needs its name in both. It does not ask whether the node
// exists, so a path can still be made for one that has just gone.
std::string path_of(const Node& node)
{
    const std::string base = std::string(kPathPrefix) + "/";
    switch (node.kind) {
    case Kind::application: return base + "root";
    case Kind::frame: return base + "frame";
    case Kind::menu_bar: return base + "menubar";
    case Kind::menu_item: return base + "item/" + std::to_string(node.index);
    case Kind::client: return base + "client";
    case Kind::box: return base + "box";
    case Kind::box_text: return base + "box/text";
    case Kind::box_button: return base + "box/button/" + std::to_string(node.index);
    case Kind::popup: return base + "popup";
    case Kind::popup_item: return base + "popup/item/" + std::to_string(node.index);
    }
    return base + "root";
}

// The order of the pushes is the order clients see: GetChildAtIndex and index_in_parent both count
// by it. A node that has gone has no children.
std::vector<Node> children_of(const Node& node)
{
    std::vector<Node> children;
    if (!exists(node)) return children;
    switch (node.kind) {
    case Kind::application:
        if (exists(nodes.frame)) children.push_back(nodes.frame);
        if (exists(nodes.box)) children.push_back(nodes.box);
        if (exists(nodes.popup)) children.push_back(nodes.popup);
        break;
    case Kind::frame:
        if (exists(nodes.menu_bar)) children.push_back(nodes.menu_bar);
        // Not tested, because the client exists under the same condition as the frame, which was
        // checked above.
        children.push_back(nodes.client);
        break;
    case Kind::menu_bar:
        for (int i = 0; i < item_count(); ++i) children.push_back(nodes.items[i]);
        break;
    case Kind::box:
        children.push_back(nodes.box_text);
        for (int i = 0; i < button_count(); ++i) children.push_back(nodes.box_buttons[i]);
        break;
    case Kind::popup:
        for (int i = 0; i < popup_count(); ++i) children.push_back(nodes.popup_items[i]);
        break;
    default: break;
    }
    return children;
}

// Goes by the kind alone, so a node that no longer exists still has a parent. Only the root has
// none.
std::optional<Node> parent_of(const Node& node)
{
    switch (node.kind) {
    case Kind::application: return std::nullopt;
    case Kind::frame:
    case Kind::box:
    case Kind::popup: return nodes.application;
    case Kind::popup_item: return nodes.popup;
    case Kind::menu_bar:
    case Kind::client: return nodes.frame;
    case Kind::menu_item: return nodes.menu_bar;
    case Kind::box_text:
    case Kind::box_button: return nodes.box;
    }
    return std::nullopt;
}

// A position among the children there are now, not the node's own index: the client is 1 under a
// frame with a menu bar and 0 without. -1 stands for the root and for a node that has gone.
int index_in_parent(const Node& node)
{
    const auto parent = parent_of(node);
    if (!parent) return -1;
    const auto siblings = children_of(*parent);
    const auto it = std::find(siblings.begin(), siblings.end(), node);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

std::string name_of(const Node& node)
{
    // Makes the unchecked uses of shown_window() and box() below possible.
    if (!exists(node)) return {};
    switch (node.kind) {
    case Kind::application: return "Plotvane";
    case Kind::frame: return shown_window()->title;
    case Kind::menu_item: return without_ampersands(user::menu_item_text(*shown_window(), node.index));
    case Kind::box: return box()->view->caption;
    case Kind::box_text: return text_of(node);
    case Kind::box_button: return without_ampersands(box()->view->buttons[static_cast<std::size_t>(node.index)].label);
    // Unnamed, as toolkits' menus are: a screen reader says "menu" and then the item.
    case Kind::popup: return "";
    case Kind::popup_item: return user::popup_item_label(node.index);
    default: return {};
    }
}

// Does not ask exists(), so a node that has gone still gets a role; that is why the box case tests
// for null itself.
unsigned role_of(const Node& node)
{
    switch (node.kind) {
    case Kind::application: return role::application;
    case Kind::frame: return role::frame;
    case Kind::menu_bar: return role::menu_bar;
    case Kind::menu_item: return role::menu_item;
    case Kind::client: return role::drawing_area;
    case Kind::box: {
        // A box with the stop, exclamation or question icon is an alert; a plain one a dialog.
        const UINT icon = box() != nullptr ? (box()->style & 0xF0u) : 0;
        // The mask leaves only the icon's bits of the style: 0x34 gives 0x30, an alert, while 0x40
        // is none of the three and gives a dialog.
        return icon == 0x10 || icon == 0x20 || icon == 0x30 ? role::alert : role::dialog;
    }
    case Kind::box_text: return role::label;
    case Kind::box_button: return role::push_button;
    // A menu, as toolkits' popup menus are: a screen reader names it when the focus enters it.
    case Kind::popup: return role::menu;
    case Kind::popup_item: return user::popup_item_separator(node.index) ? role::separator : role::menu_item;
    }
    return 0;
}

const char* role_name(unsigned role)
{
    switch (role) {
    case role::alert: return "alert";
    case role::dialog: return "dialog";
    case role::drawing_area: return "drawing area";
    case role::frame: return "frame";
    case role::label: return "label";
    case role::menu_bar: return "menu bar";
    case role::menu_item: return "menu item";
    case role::menu: return "menu";
    case role::separator: return "separator";
    case role::push_button: return "push button";
    case role::application: return "application";
    default: return "unknown";
    }
}

std::array<std::uint32_t, 2> states_of(const Node& node)
{
    std::array<std::uint32_t, 2> words{};
    // State numbers run on across the two words: 40 is bit 8 of words[1]. The 1 is unsigned so
    // that bit 31 can be set as well.
    auto set = [&](unsigned bit) { words[bit / 32] |= 1u << (bit % 32); };
    // A node that has gone has no state at all, not even visible, and the code below may use its
    // window or box without a test.
    if (!exists(node)) return words;
    const bool box_open = box() != nullptr;
    // A greyed or disabled item is neither enabled nor sensitive, as toolkits mark one.
    const bool greyed = (node.kind == Kind::popup_item && !user::popup_item_enabled(node.index) &&
                         !user::popup_item_separator(node.index)) ||
                        (node.kind == Kind::menu_item && !user::menu_item_enabled(*shown_window(), node.index));
    // A greyed item keeps only visible of these three. It is still there to be read out, but
    // cannot be used.
    for (unsigned bit : {state::enabled, state::sensitive, state::visible}) {
        if (!greyed || bit == state::visible) set(bit);
    }
    const bool covered = on_box(node) ? false : box_open;  // a modal box takes the input
    // Minimised, the window and all in it are off the screen: iconified, and nothing showing.
    const bool minimized = !on_box(node) && shown_window() != nullptr && shown_window()->minimized;
    switch (node.kind) {
    case Kind::application: break;
    case Kind::frame: {
        const user::Window& window = *shown_window();
        // While a box is open the frame is not reported as active, even if the window is marked
        // so; the box reports that state itself.
        if (window.active && !covered) set(state::active);
        set(state::focusable);
        if ((window.style & WS_THICKFRAME) != 0) set(state::resizable);
        set(minimized ? state::iconified : state::showing);
        break;
    }
    case Kind::menu_item: {
        const user::Window& window = *shown_window();
        set(state::selectable);
        set(state::focusable);
        // An item can exist and still have no visible part in the bar; it then has an empty
        // rectangle and is not showing.
        if (!minimized && !user::menu_item_visible_rect(window, node.index).empty()) set(state::showing);
        // hot_item counts only while a menu mode is on. Outside one, its value does not make an
        // item focused.
        if (window.menu_mode != user::MenuMode::none && window.hot_item == node.index) {
            set(state::focused);
            set(state::selected);
        }
        break;
    }
    case Kind::menu_bar:
        if (!minimized && !picture_rect(node).empty()) set(state::showing);
        break;
    case Kind::client: {
        // The drawing area has the keyboard while the window is active and no menu holds it.
        const user::Window& window = *shown_window();
        set(state::focusable);
        if (window.active && !covered && window.menu_mode == user::MenuMode::none && user::open_popup() == nullptr) {
            set(state::focused);
        }
        if (!minimized && !picture_rect(node).empty()) set(state::showing);
        break;
    }
    case Kind::box:
        set(state::active);
        set(state::modal);
        set(state::showing);
        break;
    case Kind::box_text: set(state::showing); break;
    case Kind::box_button:
        set(state::focusable);
        if (node.index == box()->view->focused) set(state::focused);
        set(state::showing);
        break;
    case Kind::popup: set(state::showing); break;
    case Kind::popup_item:
        set(state::showing);
        // A separator stays at showing: it cannot be chosen, so it gets neither selectable nor
        // focusable.
        if (user::popup_item_separator(node.index)) break;
        set(state::selectable);
        set(state::focusable);
        // open_popup() is not null here: the item passed exists(), and popup_count() is 0 without
        // a popup.
        if (user::open_popup()->hot == node.index) {
            set(state::focused);
            set(state::selected);
        }
        break;
    }
    return words;
}

// Accessible comes first, and answer() tries them in this order when a call names no interface.
// The spelling must match the tables in objects.cpp exactly, as they are found by name.
std::vector<const char*> interfaces_of(const Node& node)
{
    std::vector<const char*> names{"org.a11y.atspi.Accessible"};
    // The root has no rectangle, so it gets Application and no Component.
    if (node.kind == Kind::application) {
        names.push_back("org.a11y.atspi.Application");
        return names;
    }
    names.push_back("org.a11y.atspi.Component");
    if (action_count(node) > 0) names.push_back("org.a11y.atspi.Action");
    if (node.kind == Kind::box_text) names.push_back("org.a11y.atspi.Text");
    return names;
}

// Works in steps: the rectangle in the picture, cut to the part that is shown, taken to device
// units, then made relative to that part's corner. The result is in window coordinates; 0 then
// adds the place on the screen and 2 subtracts the parent's. An empty result means that nothing of
// the node can be seen.
Extents extents_of(const Node& node, unsigned coordinate_type)
{
    if (!exists(node) || node.kind == Kind::application) return {};
    const host::Placement placement = host::current().placement(on_box(node));
    const Rect shown = placement.shown;
    // A popup is a surface of its own over the window: it is not cut to the window's part.
    const bool own_surface = node.kind == Kind::popup || node.kind == Kind::popup_item;
    const Rect part = own_surface ? picture_rect(node) : intersect(picture_rect(node), shown);
    if (part.empty()) return {};
    const Rect device = to_device(part, placement.scale);
    // The corner is converted by itself and then subtracted: if the part's left becomes 60 and the
    // corner's 20, x is 40.
    const Point origin = to_device(Point{shown.left, shown.top}, placement.scale);
    Extents e{device.left - origin.x, device.top - origin.y, device.width(), device.height()};
    // Where the host does not know the place on the screen, the result stays relative to the
    // window.
    if (coordinate_type == 0 && placement.on_screen) {
        e.x += placement.on_screen->x;
        e.y += placement.on_screen->y;
    } else if (coordinate_type == 2) {
        // Both are in window coordinates at this point, so the difference is the offset: an item
        // at 50 in a bar at 10 gets 40. Directly under the root nothing is subtracted, as the root
        // has no rectangle.
        if (const auto parent = parent_of(node); parent && parent->kind != Kind::application) {
            const Extents p = extents_of(*parent, 1);
            e.x -= p.x;
            e.y -= p.y;
        }
    }
    return e;
}

// Returns the deepest node under the point. Nothing found means that no child has it, which says
// nothing about `within` itself.
std::optional<Node> node_at_point(const Node& within, int x, int y, unsigned coordinate_type)
{
    if (coordinate_type == 2) {
        // Relative to `within`: taken to window coordinates first.
        const Extents origin = within.kind == Kind::application ? Extents{} : extents_of(within, 1);
        // Parent coordinates would have a new origin at each level, while the search below hands
        // the same x and y down. So they are converted once, and the search runs in window
        // coordinates.
        return node_at_point(within, x + origin.x, y + origin.y, 1);
    }
    for (const Node& child : children_of(within)) {
        const Extents e = extents_of(child, coordinate_type);
        if (x >= e.x && x < e.x + e.width && y >= e.y && y < e.y + e.height) {
            const auto deeper = node_at_point(child, x, y, coordinate_type);
            // The first child that contains the point decides; its later siblings are not tried,
            // even when nothing deeper is found in it.
            return deeper ? deeper : child;
        }
    }
    return std::nullopt;
}

// A greyed item still counts one action; for a popup item it is do_action that refuses it.
int action_count(const Node& node)
{
    if (node.kind == Kind::popup_item) return user::popup_item_separator(node.index) ? 0 : 1;
    return node.kind == Kind::menu_item || node.kind == Kind::box_button ? 1 : 0;
}

// True means that the request was taken, not that its effect is complete. Only index 0 exists, as
// a node has at most one action.
bool do_action(const Node& node, int index)
{
    if (index != 0 || !exists(node)) return false;
    if (node.kind == Kind::box_button) {
        // Only leaves the button's id in the box's view; nothing here closes the box.
        box()->view->pressed_id = box()->view->buttons[static_cast<std::size_t>(node.index)].id;
        return true;
    }
    if (node.kind == Kind::popup_item) {
        // As a click: a greyed item does nothing.
        if (!user::popup_item_enabled(node.index)) return false;
        user::choose_popup_item(node.index);
        return true;
    }
    // An open box is modal, so the menu bar's items refuse while there is one.
    if (node.kind != Kind::menu_item || box() != nullptr) return false;
    // As a click on the item would: the command arrives through the queue.
    user::Window& window = *shown_window();
    // WM_COMMAND carries the id in the low word of wParam, and a high word of 0 marks a menu
    // command: an id of 0x10029 is sent as 0x0029.
    const UINT_PTR id = user::menu_item_id(window, node.index);
    user::post_message(window.handle, WM_COMMAND, static_cast<WPARAM>(LOWORD(id)), 0);
    return true;
}

// CharacterCount and GetText both work on this text, so their offsets agree. The breaks count as
// characters: the lines "ab" and "c" give "ab\nc", which is 4 long, with no break after the last
// line.
std::string text_of(const Node& node)
{
    if (node.kind != Kind::box_text || box() == nullptr) return {};
    std::string text;
    for (const std::string& line : box()->view->lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace win32::a11y
