#include "win32/a11y/objects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/a11y/sdbus.h"

namespace win32::a11y {
namespace {

constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kToolkitName = "Plotvane win32";
constexpr const char* kToolkitVersion = PLOTVANE_VERSION;

const SdBus& sd() { return *sdbus(); }

// The vtables' first entry, without the format reference the library's own macro takes from
// libsystemd (a data symbol of a library loaded at run time): it then reads the plain format.
#define PLOTVANE_VTABLE_START                                                                   \
    {                                                                                          \
        .type = _SD_BUS_VTABLE_START, .flags = 0, .x = {.start = {.element_size = sizeof(sd_bus_vtable)} } \
    }

const Node& node_of(void* userdata) { return *static_cast<const Node*>(userdata); }

int append_reference(sd_bus_message* m, const Node& node)
{
    return sd().sd_bus_message_append(m, "(so)", peer().unique_name.c_str(), path_of(node).c_str());
}

int append_parent(sd_bus_message* m, const Node& node)
{
    if (const auto parent = parent_of(node)) return append_reference(m, *parent);
    return sd().sd_bus_message_append(m, "(so)", peer().desktop_name.c_str(), peer().desktop_path.c_str());
}

int append_states(sd_bus_message* m, const Node& node)
{
    const auto words = states_of(node);
    return sd().sd_bus_message_append(m, "au", 2, words[0], words[1]);
}

int append_interfaces(sd_bus_message* m, const Node& node)
{
    int r = sd().sd_bus_message_open_container(m, 'a', "s");
    for (const char* name : interfaces_of(node)) {
        if (r >= 0) r = sd().sd_bus_message_append(m, "s", name);
    }
    return r >= 0 ? sd().sd_bus_message_close_container(m) : r;
}

// A method's reply built by `fill`, sent at once.
template <typename Fill>
int reply_with(sd_bus_message* call, Fill fill)
{
    sd_bus_message* reply = nullptr;
    int r = sd().sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) r = fill(reply);
    if (r >= 0) r = sd().sd_bus_send(nullptr, reply, nullptr);
    sd().sd_bus_message_unref(reply);
    return r;
}

// Finding a node for a path and an interface it answers by.
int find_node(sd_bus*, const char* path, const char* interface, void*, void** found, sd_bus_error*)
{
    const Node* node = node_at(path);
    if (node == nullptr) return 0;
    for (const char* name : interfaces_of(*node)) {
        if (std::strcmp(name, interface) == 0) {
            *found = const_cast<Node*>(node);
            return 1;
        }
    }
    return 0;
}

// org.a11y.atspi.Accessible

int get_name(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "s", name_of(node_of(userdata)).c_str());
}
int get_empty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "s", "");
}
int get_locale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "s", "C");
}
int get_parent(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return append_parent(reply, node_of(userdata));
}
int get_child_count(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "i", static_cast<int>(children_of(node_of(userdata)).size()));
}
int get_accessible_id(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    const char* last = std::strrchr(path, '/');
    return sd().sd_bus_message_append(reply, "s", last != nullptr ? last + 1 : path);
}

int child_at_index(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    int index = 0;
    if (const int r = sd().sd_bus_message_read(m, "i", &index); r < 0) return r;
    const auto children = children_of(node_of(userdata));
    return reply_with(m, [&](sd_bus_message* reply) {
        if (index < 0 || index >= static_cast<int>(children.size())) {
            return sd().sd_bus_message_append(reply, "(so)", peer().unique_name.c_str(), kNullPath);
        }
        return append_reference(reply, children[static_cast<std::size_t>(index)]);
    });
}

int get_children(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return reply_with(m, [&](sd_bus_message* reply) {
        int r = sd().sd_bus_message_open_container(reply, 'a', "(so)");
        for (const Node& child : children_of(node_of(userdata))) {
            if (r >= 0) r = append_reference(reply, child);
        }
        return r >= 0 ? sd().sd_bus_message_close_container(reply) : r;
    });
}

int index_in_parent_method(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_reply_method_return(m, "i", index_in_parent(node_of(userdata)));
}
int relation_set(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "a(ua(so))", 0); }
int get_role(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_reply_method_return(m, "u", role_of(node_of(userdata)));
}
int get_role_name(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_reply_method_return(m, "s", role_name(role_of(node_of(userdata))));
}
int get_state(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return reply_with(m, [&](sd_bus_message* reply) { return append_states(reply, node_of(userdata)); });
}
int get_attributes(sd_bus_message* m, void*, sd_bus_error*)
{
    return sd().sd_bus_reply_method_return(m, "a{ss}", 1, "toolkit", kToolkitName);
}
int get_application(sd_bus_message* m, void*, sd_bus_error*)
{
    return sd().sd_bus_reply_method_return(m, "(so)", peer().unique_name.c_str(), path_of(Node{}).c_str());
}
int get_interfaces(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return reply_with(m, [&](sd_bus_message* reply) { return append_interfaces(reply, node_of(userdata)); });
}

const sd_bus_vtable accessible_vtable[] = {
    PLOTVANE_VTABLE_START,
    SD_BUS_PROPERTY("Name", "s", get_name, 0, 0),
    SD_BUS_PROPERTY("Description", "s", get_empty, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", get_parent, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", get_child_count, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", get_locale, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", get_accessible_id, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", child_at_index, 0),
    SD_BUS_METHOD("GetChildren", "", "a(so)", get_children, 0),
    SD_BUS_METHOD("GetIndexInParent", "", "i", index_in_parent_method, 0),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", relation_set, 0),
    SD_BUS_METHOD("GetRole", "", "u", get_role, 0),
    SD_BUS_METHOD("GetRoleName", "", "s", get_role_name, 0),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", get_role_name, 0),
    SD_BUS_METHOD("GetState", "", "au", get_state, 0),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", get_attributes, 0),
    SD_BUS_METHOD("GetApplication", "", "(so)", get_application, 0),
    SD_BUS_METHOD("GetInterfaces", "", "as", get_interfaces, 0),
    SD_BUS_VTABLE_END,
};

// org.a11y.atspi.Component

int read_point(sd_bus_message* m, int& x, int& y, unsigned& type) { return sd().sd_bus_message_read(m, "iiu", &x, &y, &type); }

int contains(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    int x = 0, y = 0;
    unsigned type = 0;
    if (const int r = read_point(m, x, y, type); r < 0) return r;
    const Extents e = extents_of(node_of(userdata), type);
    const int inside = x >= e.x && x < e.x + e.width && y >= e.y && y < e.y + e.height;
    return sd().sd_bus_reply_method_return(m, "b", inside);
}
int accessible_at_point(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    int x = 0, y = 0;
    unsigned type = 0;
    if (const int r = read_point(m, x, y, type); r < 0) return r;
    const auto found = node_at_point(node_of(userdata), x, y, type);
    return reply_with(m, [&](sd_bus_message* reply) {
        if (!found) return sd().sd_bus_message_append(reply, "(so)", peer().unique_name.c_str(), kNullPath);
        return append_reference(reply, *found);
    });
}
int get_extents(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    unsigned type = 0;
    if (const int r = sd().sd_bus_message_read(m, "u", &type); r < 0) return r;
    const Extents e = extents_of(node_of(userdata), type);
    return sd().sd_bus_reply_method_return(m, "(iiii)", e.x, e.y, e.width, e.height);
}
int get_position(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    unsigned type = 0;
    if (const int r = sd().sd_bus_message_read(m, "u", &type); r < 0) return r;
    const Extents e = extents_of(node_of(userdata), type);
    return sd().sd_bus_reply_method_return(m, "ii", e.x, e.y);
}
int get_size(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const Extents e = extents_of(node_of(userdata), 1);
    return sd().sd_bus_reply_method_return(m, "ii", e.width, e.height);
}
int get_layer(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const Kind kind = node_of(userdata).kind;
    return sd().sd_bus_reply_method_return(m, "u", kind == Kind::frame || kind == Kind::box ? 7u : 3u);
}
int get_mdi_z_order(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "n", int16_t{0}); }
int grab_focus(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "b", 0); }
int get_alpha(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "d", 1.0); }

const sd_bus_vtable component_vtable[] = {
    PLOTVANE_VTABLE_START,
    SD_BUS_METHOD("Contains", "iiu", "b", contains, 0),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", accessible_at_point, 0),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", get_extents, 0),
    SD_BUS_METHOD("GetPosition", "u", "ii", get_position, 0),
    SD_BUS_METHOD("GetSize", "", "ii", get_size, 0),
    SD_BUS_METHOD("GetLayer", "", "u", get_layer, 0),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", get_mdi_z_order, 0),
    SD_BUS_METHOD("GrabFocus", "", "b", grab_focus, 0),
    SD_BUS_METHOD("GetAlpha", "", "d", get_alpha, 0),
    SD_BUS_VTABLE_END,
};

// org.a11y.atspi.Action: one action, "click".

int get_action_count(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "i", action_count(node_of(userdata)));
}
int action_text(sd_bus_message* m, void* userdata, const char* text)
{
    int index = 0;
    if (const int r = sd().sd_bus_message_read(m, "i", &index); r < 0) return r;
    return sd().sd_bus_reply_method_return(m, "s", index >= 0 && index < action_count(node_of(userdata)) ? text : "");
}
int action_name(sd_bus_message* m, void* userdata, sd_bus_error*) { return action_text(m, userdata, "click"); }
int action_description(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    return action_text(m, userdata, node_of(userdata).kind == Kind::box_button ? "Presses the button" : "Runs the command");
}
int action_key_binding(sd_bus_message* m, void* userdata, sd_bus_error*) { return action_text(m, userdata, ""); }
int get_actions(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const bool button = node_of(userdata).kind == Kind::box_button;
    return sd().sd_bus_reply_method_return(m, "a(sss)", 1, "click", button ? "Presses the button" : "Runs the command", "");
}
int do_action_method(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    int index = 0;
    if (const int r = sd().sd_bus_message_read(m, "i", &index); r < 0) return r;
    // Answered at once; what the action does happens through the queue.
    return sd().sd_bus_reply_method_return(m, "b", do_action(node_of(userdata), index) ? 1 : 0);
}

const sd_bus_vtable action_vtable[] = {
    PLOTVANE_VTABLE_START,
    SD_BUS_PROPERTY("NActions", "i", get_action_count, 0, 0),
    SD_BUS_METHOD("GetName", "i", "s", action_name, 0),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", action_name, 0),
    SD_BUS_METHOD("GetDescription", "i", "s", action_description, 0),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", action_key_binding, 0),
    SD_BUS_METHOD("GetActions", "", "a(sss)", get_actions, 0),
    SD_BUS_METHOD("DoAction", "i", "b", do_action_method, 0),
    SD_BUS_VTABLE_END,
};

// org.a11y.atspi.Application, on the root.

int get_toolkit(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "s", kToolkitName);
}
int get_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "s", kToolkitVersion);
}
int get_atspi_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "s", "2.1");
}
int get_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "i", peer().application_id);
}
int set_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error*)
{
    return sd().sd_bus_message_read(value, "i", &peer().application_id);
}
int application_locale(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "s", "C"); }
int application_bus_address(sd_bus_message* m, void*, sd_bus_error*) { return sd().sd_bus_reply_method_return(m, "s", ""); }

const sd_bus_vtable application_vtable[] = {
    PLOTVANE_VTABLE_START,
    SD_BUS_PROPERTY("ToolkitName", "s", get_toolkit, 0, 0),
    SD_BUS_PROPERTY("Version", "s", get_version, 0, 0),
    SD_BUS_PROPERTY("AtspiVersion", "s", get_atspi_version, 0, 0),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", get_id, set_id, 0, 0),
    SD_BUS_METHOD("GetLocale", "u", "s", application_locale, 0),
    SD_BUS_METHOD("GetApplicationBusAddress", "", "s", application_bus_address, 0),
    SD_BUS_VTABLE_END,
};

// org.a11y.atspi.Text, on the message box's label: its characters are single bytes.

int get_character_count(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "i", static_cast<int>(text_of(node_of(userdata)).size()));
}
int get_caret(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd().sd_bus_message_append(reply, "i", 0);
}
int get_text(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    int start = 0, end = 0;
    if (const int r = sd().sd_bus_message_read(m, "ii", &start, &end); r < 0) return r;
    const std::string text = text_of(node_of(userdata));
    const int size = static_cast<int>(text.size());
    if (end < 0 || end > size) end = size;
    start = std::clamp(start, 0, end);
    const std::string part = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    return sd().sd_bus_reply_method_return(m, "s", part.c_str());
}

const sd_bus_vtable text_vtable[] = {
    PLOTVANE_VTABLE_START,
    SD_BUS_PROPERTY("CharacterCount", "i", get_character_count, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", get_caret, 0, 0),
    SD_BUS_METHOD("GetText", "ii", "s", get_text, 0),
    SD_BUS_VTABLE_END,
};

// org.a11y.atspi.Cache: every node at once, for the clients that ask for it.

int append_item(sd_bus_message* m, const Node& node)
{
    int r = sd().sd_bus_message_open_container(m, 'r', "(so)(so)(so)iiassusau");
    if (r >= 0) r = append_reference(m, node);
    if (r >= 0) r = append_reference(m, Node{});
    if (r >= 0) r = append_parent(m, node);
    if (r >= 0) r = sd().sd_bus_message_append(m, "ii", index_in_parent(node), static_cast<int>(children_of(node).size()));
    if (r >= 0) r = append_interfaces(m, node);
    if (r >= 0) r = sd().sd_bus_message_append(m, "sus", name_of(node).c_str(), role_of(node), "");
    if (r >= 0) r = append_states(m, node);
    return r >= 0 ? sd().sd_bus_message_close_container(m) : r;
}

int get_items(sd_bus_message* m, void*, sd_bus_error*)
{
    return reply_with(m, [](sd_bus_message* reply) {
        int r = sd().sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
        std::vector<Node> pending{Node{}};
        while (r >= 0 && !pending.empty()) {
            const Node node = pending.back();
            pending.pop_back();
            r = append_item(reply, node);
            for (const Node& child : children_of(node)) pending.push_back(child);
        }
        return r >= 0 ? sd().sd_bus_message_close_container(reply) : r;
    });
}

const sd_bus_vtable cache_vtable[] = {
    PLOTVANE_VTABLE_START,
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", get_items, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

Peer& peer()
{
    static Peer connection;
    return connection;
}

bool serve_objects(sd_bus* bus)
{
    struct Table {
        const char* interface;
        const sd_bus_vtable* vtable;
    };
    const Table tables[] = {
        {"org.a11y.atspi.Accessible", accessible_vtable}, {"org.a11y.atspi.Component", component_vtable},
        {"org.a11y.atspi.Action", action_vtable},         {"org.a11y.atspi.Application", application_vtable},
        {"org.a11y.atspi.Text", text_vtable},
    };
    for (const Table& t : tables) {
        if (sd().sd_bus_add_fallback_vtable(bus, nullptr, kPathPrefix, t.interface, t.vtable, find_node, nullptr) < 0) {
            return false;
        }
    }
    return sd().sd_bus_add_object_vtable(bus, nullptr, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", cache_vtable,
                                         nullptr) >= 0;
}

void emit(sd_bus* bus, const Node& node, const char* group, const char* member, const char* detail, int detail1,
          int detail2, const Node* child)
{
    const std::string interface = std::string("org.a11y.atspi.Event.") + group;
    sd_bus_message* m = nullptr;
    int r = sd().sd_bus_message_new_signal(bus, &m, path_of(node).c_str(), interface.c_str(), member);
    if (r >= 0) r = sd().sd_bus_message_append(m, "sii", detail, detail1, detail2);
    if (r >= 0) {
        if (child != nullptr) {
            r = sd().sd_bus_message_open_container(m, 'v', "(so)");
            if (r >= 0) r = append_reference(m, *child);
        } else {
            r = sd().sd_bus_message_open_container(m, 'v', "i");
            if (r >= 0) r = sd().sd_bus_message_append(m, "i", 0);
        }
        if (r >= 0) r = sd().sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd().sd_bus_message_append(m, "a{sv}", 0);
    if (r >= 0) sd().sd_bus_send(bus, m, nullptr);
    sd().sd_bus_message_unref(m);
}

}  // namespace win32::a11y
