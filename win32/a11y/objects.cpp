/*
 * Turns D-Bus method calls on the tree's paths into replies, and changes in the tree into event
 * signals. Tables pair a method's or property's name and signature with a function that reads from
 * a Reader and writes to a Writer. answer() finds the node at the path, picks the tables whose
 * names interfaces_of gives for it, and checks the signature before the handler runs and again on
 * what it wrote. Introspection is built from the same tables, so a new row is both served and
 * listed. Bus names and the application's id sit in the one Peer behind peer(); references carry
 * its unique name as it is at that moment.
 */
#include "win32/a11y/objects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <set>
#include <vector>

namespace win32::a11y {
namespace {

using wire::Reader;
using wire::Writer;

// Stands for "no object" in a reference: an index or a point that hits nothing is answered with
// this path, not with an error.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kToolkitName = "Plotvane win32";
constexpr const char* kToolkitVersion = PLOTVANE_VERSION;
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// `in` and `out` are signatures without outer parentheses: "ii" is two values, "(so)" is one
// struct. answer() compares `in` with the call before `call` runs, and `out` with what was written
// after it. A false from `call` means that an argument could not be read, and becomes InvalidArgs.
struct Method {
    const char* name;
    const char* in;
    const char* out;
    bool (*call)(const Node& node, Reader& in, Writer& out);
};
// `get` is handed the path as the caller sent it besides the node, because AccessibleId is cut
// from its last part. It may run twice for one answer (see put_property), so it must only read.
struct Property {
    const char* name;
    const char* type;
    void (*get)(const Node& node, std::string_view path, Writer& out);
};
// The spans point into the static tables, so a table's data() pointer also tells which interface
// it belongs to; the tests for the writable Id rely on that.
struct Interface {
    const char* name;
    std::span<const Method> methods;
    std::span<const Property> properties;
};

void reference(Writer& w, const Node& node) { w.reference(peer().unique_name, path_of(node)); }

// The root has no parent in this tree. Its parent is the registry's desktop, an object of another
// bus peer, so that reference takes both name and path from peer().
void parent(Writer& w, const Node& node)
{
    if (const auto up = parent_of(node)) return reference(w, *up);
    w.reference(peer().desktop_name, peer().desktop_path);
}

// Writes exactly two words, the low one first: states 0 to 31 are in words[0], 32 to 63 in
// words[1].
void states(Writer& w, const Node& node)
{
    const auto words = states_of(node);
    const std::size_t array = w.open_array("u");
    w.uint32(words[0]);
    w.uint32(words[1]);
    w.close_array(array);
}

void interfaces(Writer& w, const Node& node)
{
    const std::size_t array = w.open_array("s");
    for (const char* name : interfaces_of(node)) w.string(name);
    w.close_array(array);
}

// org.a11y.atspi.Accessible

const Property accessible_properties[] = {
    {"Name", "s", [](const Node& n, std::string_view, Writer& w) { w.string(name_of(n)); }},
    {"Description", "s", [](const Node&, std::string_view, Writer& w) { w.string(""); }},
    {"Parent", "(so)", [](const Node& n, std::string_view, Writer& w) { parent(w, n); }},
    {"ChildCount", "i", [](const Node& n, std::string_view, Writer& w) { w.int32(static_cast<int>(children_of(n).size())); }},
    {"Locale", "s", [](const Node&, std::string_view, Writer& w) { w.string("C"); }},
    {"AccessibleId", "s", [](const Node&, std::string_view path, Writer& w) { w.string(path.substr(path.rfind('/') + 1)); }},
};

// Rows with a single value to write use the comma operator: the write is done first, then true is
// returned. GetRelationSet opens an array and closes it at once; even empty, it leaves its element
// type in the signature, which answer() compares with `out`.
const Method accessible_methods[] = {
    {"GetChildAtIndex", "i", "(so)",
     [](const Node& n, Reader& in, Writer& out) {
         std::int32_t index = 0;
         if (!in.int32(index)) return false;
         const auto children = children_of(n);
         // The index comes from the client and may be negative, or out of date because the
         // children have changed since. It is compared as a signed number before the cast, as -1
         // would turn into a huge std::size_t.
         if (index < 0 || index >= static_cast<int>(children.size())) out.reference(peer().unique_name, kNullPath);
         else reference(out, children[static_cast<std::size_t>(index)]);
         return true;
     }},
    {"GetChildren", "", "a(so)",
     [](const Node& n, Reader&, Writer& out) {
         const std::size_t array = out.open_array("(so)");
         for (const Node& child : children_of(n)) reference(out, child);
         out.close_array(array);
         return true;
     }},
    {"GetIndexInParent", "", "i", [](const Node& n, Reader&, Writer& out) { return out.int32(index_in_parent(n)), true; }},
    {"GetRelationSet", "", "a(ua(so))", [](const Node&, Reader&, Writer& out) { return out.close_array(out.open_array("(ua(so))")), true; }},
    {"GetRole", "", "u", [](const Node& n, Reader&, Writer& out) { return out.uint32(role_of(n)), true; }},
    {"GetRoleName", "", "s", [](const Node& n, Reader&, Writer& out) { return out.string(role_name(role_of(n))), true; }},
    {"GetLocalizedRoleName", "", "s", [](const Node& n, Reader&, Writer& out) { return out.string(role_name(role_of(n))), true; }},
    {"GetState", "", "au", [](const Node& n, Reader&, Writer& out) { return states(out, n), true; }},
    {"GetAttributes", "", "a{ss}",
     [](const Node&, Reader&, Writer& out) {
         // A dictionary travels as an array of entries, hence the element type "{ss}" here for the
         // declared "a{ss}".
         const std::size_t array = out.open_array("{ss}");
         out.open_dict_entry();
         out.string("toolkit");
         out.string(kToolkitName);
         out.close_dict_entry();
         out.close_array(array);
         return true;
     }},
    {"GetApplication", "", "(so)", [](const Node&, Reader&, Writer& out) { return reference(out, Node{}), true; }},
    {"GetInterfaces", "", "as", [](const Node& n, Reader&, Writer& out) { return interfaces(out, n), true; }},
};

// org.a11y.atspi.Component

bool read_point(Reader& in, int& x, int& y, std::uint32_t& type) { return in.int32(x) && in.int32(y) && in.uint32(type); }

// The coordinate type goes to extents_of as received: 0 is the screen, 2 the parent, and other
// values leave the result relative to the window.
const Method component_methods[] = {
    {"Contains", "iiu", "b",
     [](const Node& n, Reader& in, Writer& out) {
         int x = 0, y = 0;
         std::uint32_t type = 0;
         if (!read_point(in, x, y, type)) return false;
         const Extents e = extents_of(n, type);
         // The right and bottom edges lie outside: with x 10 and width 5, 10 to 14 are inside and
         // 15 is not. The empty rectangle of a node that is not shown therefore contains no point.
         out.boolean(x >= e.x && x < e.x + e.width && y >= e.y && y < e.y + e.height);
         return true;
     }},
    {"GetAccessibleAtPoint", "iiu", "(so)",
     [](const Node& n, Reader& in, Writer& out) {
         int x = 0, y = 0;
         std::uint32_t type = 0;
         if (!read_point(in, x, y, type)) return false;
         if (const auto found = node_at_point(n, x, y, type)) reference(out, *found);
         else out.reference(peer().unique_name, kNullPath);
         return true;
     }},
    {"GetExtents", "u", "(iiii)",
     [](const Node& n, Reader& in, Writer& out) {
         std::uint32_t type = 0;
         if (!in.uint32(type)) return false;
         const Extents e = extents_of(n, type);
         // The struct makes the four numbers one value, "(iiii)". Without it the signature would
         // be "iiii" and answer() would refuse to send it; GetPosition and GetSize declare two
         // loose numbers and so open none.
         out.open_struct();
         out.int32(e.x);
         out.int32(e.y);
         out.int32(e.width);
         out.int32(e.height);
         out.close_struct();
         return true;
     }},
    {"GetPosition", "u", "ii",
     [](const Node& n, Reader& in, Writer& out) {
         std::uint32_t type = 0;
         if (!in.uint32(type)) return false;
         const Extents e = extents_of(n, type);
         out.int32(e.x);
         out.int32(e.y);
         return true;
     }},
    {"GetSize", "", "ii",
     [](const Node& n, Reader&, Writer& out) {
         // A size is the same in any coordinate type, so the window's is asked for, which needs no
         // shift to the screen or the parent.
         const Extents e = extents_of(n, 1);
         out.int32(e.width);
         out.int32(e.height);
         return true;
     }},
    {"GetLayer", "", "u",
     [](const Node& n, Reader&, Writer& out) { return out.uint32(n.kind == Kind::frame || n.kind == Kind::box ? 7u : 3u), true; }},
    {"GetMDIZOrder", "", "n", [](const Node&, Reader&, Writer& out) { return out.int16(0), true; }},
    {"GrabFocus", "", "b", [](const Node&, Reader&, Writer& out) { return out.boolean(false), true; }},
    {"GetAlpha", "", "d", [](const Node&, Reader&, Writer& out) { return out.float64(1.0), true; }},
};

// org.a11y.atspi.Action: one action, "click".

bool action_text(const Node& n, Reader& in, Writer& out, const char* text)
{
    std::int32_t index = 0;
    if (!in.int32(index)) return false;
    out.string(index >= 0 && index < action_count(n) ? text : "");
    return true;
}

const char* description_of(const Node& n) { return n.kind == Kind::box_button ? "Presses the button" : "Runs the command"; }

const Property action_properties[] = {
    {"NActions", "i", [](const Node& n, std::string_view, Writer& w) { w.int32(action_count(n)); }},
};

// GetKeyBinding passes an empty text through action_text, so that its index is still read like the
// others'.
const Method action_methods[] = {
    {"GetName", "i", "s", [](const Node& n, Reader& in, Writer& out) { return action_text(n, in, out, "click"); }},
    {"GetLocalizedName", "i", "s", [](const Node& n, Reader& in, Writer& out) { return action_text(n, in, out, "click"); }},
    {"GetDescription", "i", "s", [](const Node& n, Reader& in, Writer& out) { return action_text(n, in, out, description_of(n)); }},
    {"GetKeyBinding", "i", "s", [](const Node& n, Reader& in, Writer& out) { return action_text(n, in, out, ""); }},
    {"GetActions", "", "a(sss)",
     [](const Node& n, Reader&, Writer& out) {
         // Writes its one entry without looking at action_count: interfaces_of offers this
         // interface only to nodes that have an action.
         const std::size_t array = out.open_array("(sss)");
         out.open_struct();
         out.string("click");
         out.string(description_of(n));
         out.string("");
         out.close_struct();
         out.close_array(array);
         return true;
     }},
    {"DoAction", "i", "b",
     [](const Node& n, Reader& in, Writer& out) {
         std::int32_t index = 0;
         if (!in.int32(index)) return false;
         // Answered at once; what the action does happens through the queue.
         out.boolean(do_action(n, index));
         return true;
     }},
};

// org.a11y.atspi.Application, on the root.

const Property application_properties[] = {
    {"ToolkitName", "s", [](const Node&, std::string_view, Writer& w) { w.string(kToolkitName); }},
    {"Version", "s", [](const Node&, std::string_view, Writer& w) { w.string(kToolkitVersion); }},
    {"AtspiVersion", "s", [](const Node&, std::string_view, Writer& w) { w.string("2.1"); }},
    {"Id", "i", [](const Node&, std::string_view, Writer& w) { w.int32(peer().application_id); }},
};

// GetLocale leaves its argument unread. The signature has already been compared by then, and the
// answer is the same for any value.
const Method application_methods[] = {
    {"GetLocale", "u", "s", [](const Node&, Reader&, Writer& out) { return out.string("C"), true; }},
    {"GetApplicationBusAddress", "", "s", [](const Node&, Reader&, Writer& out) { return out.string(""), true; }},
};

// org.a11y.atspi.Text, on the message box's label: its characters are single bytes.

const Property text_properties[] = {
    {"CharacterCount", "i", [](const Node& n, std::string_view, Writer& w) { w.int32(static_cast<int>(text_of(n).size())); }},
    {"CaretOffset", "i", [](const Node&, std::string_view, Writer& w) { w.int32(0); }},
};

const Method text_methods[] = {
    {"GetText", "ii", "s",
     [](const Node& n, Reader& in, Writer& out) {
         std::int32_t start = 0, end = 0;
         if (!in.int32(start) || !in.int32(end)) return false;
         const std::string text = text_of(n);
         const int size = static_cast<int>(text.size());
         // A negative end, or one past the text, means the end of the text. It is settled before
         // start is clamped to it, which also keeps the clamp's bounds in order. With 5 bytes of
         // text, (2, -1) gives bytes 2 to 4, while (4, 3) moves start to 3 and gives an empty
         // text.
         if (end < 0 || end > size) end = size;
         start = std::clamp(start, 0, end);
         out.string(std::string_view(text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
         return true;
     }},
};

// org.a11y.atspi.Cache: every node at once, for the clients that ask for it.

void item(Writer& w, const Node& node)
{
    // The order of the writes is the signature "((so)(so)(so)iiassusau)" read from left to right:
    // the node, the application, the parent, index, child count, interfaces, name, role, a text
    // left empty, states. Moving one changes the signature or, between two of the same type,
    // silently swaps their meaning.
    w.open_struct();
    reference(w, node);
    reference(w, Node{});
    parent(w, node);
    w.int32(index_in_parent(node));
    w.int32(static_cast<int>(children_of(node).size()));
    interfaces(w, node);
    w.string(name_of(node));
    w.uint32(role_of(node));
    w.string("");
    states(w, node);
    w.close_struct();
}

// The node passed in is ignored; the walk starts at the root, for which Node{} stands.
const Method cache_methods[] = {
    {"GetItems", "", "a((so)(so)(so)iiassusau)",
     [](const Node&, Reader&, Writer& out) {
         const std::size_t array = out.open_array("((so)(so)(so)iiassusau)");
         // Nodes still to be written, the last one added taken first, so siblings come out in
         // reverse. The order carries no meaning, since an item holds its own parent and index.
         std::vector<Node> pending{Node{}};
         while (!pending.empty()) {
             // A copy, because pop_back() destroys the element and the pushes below may move the
             // others.
             const Node node = pending.back();
             pending.pop_back();
             item(out, node);
             for (const Node& child : children_of(node)) pending.push_back(child);
         }
         out.close_array(array);
         return true;
     }},
};

// interfaces_at looks these up by the exact names that interfaces_of in the tree returns. A name
// there without a row here is dropped without a word, so the two must change together.
const Interface kInterfaces[] = {
    {"org.a11y.atspi.Accessible", accessible_methods, accessible_properties},
    {"org.a11y.atspi.Component", component_methods, {}},
    {"org.a11y.atspi.Action", action_methods, action_properties},
    {"org.a11y.atspi.Application", application_methods, application_properties},
    {"org.a11y.atspi.Text", text_methods, text_properties},
};
// Kept out of kInterfaces, as it belongs to a path and not to any kind of node.
const Interface kCache{"org.a11y.atspi.Cache", cache_methods, {}};

// The interfaces the object at a path answers by: the node's, or the cache's.
std::vector<const Interface*> interfaces_at(std::string_view path, const Node* node)
{
    // The list keeps the order of interfaces_of, with Accessible first. That order decides who
    // answers a call that names no interface. An empty list means that there is no object at the
    // path.
    std::vector<const Interface*> found;
    if (path == kCachePath) {
        found.push_back(&kCache);
        return found;
    }
    if (node == nullptr) return found;
    for (const char* name : interfaces_of(*node)) {
        for (const Interface& i : kInterfaces) {
            if (std::strcmp(i.name, name) == 0) found.push_back(&i);
        }
    }
    return found;
}

// The pointer returned is to one of the static tables' entries, not into `list`, and stays good
// after the list is gone.
const Interface* find_interface(const std::vector<const Interface*>& list, std::string_view name)
{
    for (const Interface* i : list) {
        if (name == i->name) return i;
    }
    return nullptr;
}

const Property* find_property(const Interface& i, std::string_view name)
{
    for (const Property& p : i.properties) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

// A property's value as a variant; false when the getter wrote another type than declared.
bool put_property(Writer& w, const Property& p, const Node& node, std::string_view path)
{
    // The getter runs once into a writer that is thrown away, to learn its type before anything is
    // added to `w`. The second run writes the real value inside the variant.
    Writer probe;
    p.get(node, path, probe);
    if (probe.signature() != p.type) return false;
    w.open_variant(p.type);
    p.get(node, path, w);
    w.close_variant();
    return true;
}

// `name` is only the last part: "UnknownMethod" becomes
// "org.freedesktop.DBus.Error.UnknownMethod".
wire::Message fail(const wire::Message& call, const char* name, const std::string& text)
{
    return wire::error(call, std::string("org.freedesktop.DBus.Error.") + name, text);
}

// What an error quotes of what the caller sent: a short beginning, whole characters only.
std::string quoted(std::string_view s)
{
    constexpr std::size_t kQuoted = 64;
    if (s.size() <= kQuoted) return std::string(s);
    // s[end] is the first byte to be left out. If it is a UTF-8 continuation byte (10xxxxxx), its
    // character began earlier and would be cut in two, so the end moves back to that character's
    // first byte. A three-byte character at 63 to 65 moves the end from 64 to 63, and the
    // character is dropped whole. Reading s[64] is within the text, as shorter ones have returned
    // above.
    std::size_t end = kQuoted;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return std::string(s.substr(0, end)) + "...";
}

// Every object path that exists now: the cache and each node of the tree.
std::vector<std::string> object_paths()
{
    std::vector<std::string> paths{kCachePath};
    std::vector<Node> todo{Node{}};
    while (!todo.empty()) {
        const Node node = todo.back();
        todo.pop_back();
        paths.push_back(path_of(node));
        for (const Node& child : children_of(node)) todo.push_back(child);
    }
    return paths;
}

// The names of the nodes one level below `path`, as introspection lists them.
std::set<std::string> child_names(std::string_view path)
{
    // The closing slash makes the comparison stop at a whole path element: "/org/a11y" must not
    // match a path that begins with "/org/a11yx". The root already ends in one and gets no second.
    const std::string prefix = path == "/" ? std::string("/") : std::string(path) + "/";
    std::set<std::string> names;
    for (const std::string& p : object_paths()) {
        if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0) continue;
        // Takes what lies between the prefix and the next slash. For "/org" the prefix is 5
        // characters long; in "/org/a11y/atspi/cache" the next slash is at 9, so characters 5 to 8
        // give "a11y". The paths below it give the same name, and the set keeps it once.
        const std::size_t slash = p.find('/', prefix.size());
        names.insert(p.substr(prefix.size(), slash == std::string::npos ? std::string::npos : slash - prefix.size()));
    }
    return names;
}

wire::Message properties_answer(const wire::Message& call, const Node& node, const std::vector<const Interface*>& list)
{
    Reader in = call.reader();
    std::string_view interface_name;
    std::string_view property_name;
    wire::Message reply = wire::method_return(call);
    Writer out;
    if (call.member == "GetAll" && call.signature == "s" && in.string(interface_name)) {
        // An interface the object does not have is an error, as in GDBus; none named is all.
        if (!interface_name.empty() && find_interface(list, interface_name) == nullptr) {
            return fail(call, "UnknownInterface", "No interface " + quoted(interface_name) + " here");
        }
        // With no interface named, the properties of the whole list go into one dictionary. Its
        // keys are bare property names, so two interfaces of one node must not share a name.
        const std::size_t array = out.open_array("{sv}");
        for (const Interface* i : list) {
            if (!interface_name.empty() && interface_name != i->name) continue;
            for (const Property& p : i->properties) {
                out.open_dict_entry();
                out.string(p.name);
                // Returning here leaves the array and the entry open in `out`, which is simply
                // dropped: the error is a message of its own.
                if (!put_property(out, p, node, call.path)) return fail(call, "Failed", "A property could not be read");
                out.close_dict_entry();
            }
        }
        out.close_array(array);
        reply.set_body(std::move(out));
        return reply;
    }
    // Get and Set both begin with an interface and a property name, so they share the reading and
    // the lookups below. An unknown property is thus reported as unknown, even to Set, before the
    // read-only test.
    const bool get = call.member == "Get" && call.signature == "ss";
    const bool set = call.member == "Set" && call.signature == "ssv";
    if (!get && !set) return fail(call, "UnknownMethod", "No method " + quoted(call.member) + " of " + kProperties + " takes these arguments");
    if (!in.string(interface_name) || !in.string(property_name)) return fail(call, "InvalidArgs", "Unreadable arguments");
    const Interface* i = find_interface(list, interface_name);
    if (i == nullptr) return fail(call, "UnknownInterface", "No interface " + quoted(interface_name) + " here");
    const Property* p = find_property(*i, property_name);
    if (p == nullptr) return fail(call, "UnknownProperty", "No property " + quoted(property_name) + " here");
    if (get) {
        if (!put_property(out, *p, node, call.path)) return fail(call, "Failed", "The property could not be read");
        reply.set_body(std::move(out));
        return reply;
    }
    // The registry sets the application's Id; nothing else is writable.
    std::string_view contents;
    if (i->properties.data() != application_properties || std::strcmp(p->name, "Id") != 0) {
        return fail(call, "PropertyReadOnly", "Property " + quoted(property_name) + " is read-only");
    }
    std::int32_t id = 0;
    // The signature "ssv" promises only some variant, so the type inside is checked here. The id
    // is stored after the last check, and a refused Set leaves the old one in place.
    if (!in.open_variant(contents) || contents != "i" || !in.int32(id) || !in.close()) {
        return fail(call, "InvalidArgs", "Id is an int32");
    }
    // Stored for the Id property to return later. The reply stays without a body, as Set returns
    // nothing.
    peer().application_id = id;
    return reply;
}

// An object's interfaces, or none for a path that only leads to others; and the nodes below.
std::string introspection(const std::vector<const Interface*>& list, const std::set<std::string>& children)
{
    // Introspectable and Peer are listed for any path, even one that only leads to others.
    // Properties comes after the empty-list return, because answer() refuses it where there are no
    // interfaces. Names are inserted unescaped, so table texts and path parts must stay free of
    // XML's special characters.
    std::string xml =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
        " <interface name=\"org.freedesktop.DBus.Introspectable\"><method name=\"Introspect\">"
        "<arg type=\"s\" direction=\"out\"/></method></interface>\n"
        " <interface name=\"org.freedesktop.DBus.Peer\"><method name=\"Ping\"/></interface>\n";
    for (const std::string& child : children) xml += " <node name=\"" + child + "\"/>\n";
    if (list.empty()) return xml + "</node>\n";
    xml +=
        " <interface name=\"org.freedesktop.DBus.Properties\">"
        "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
        "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
        "<method name=\"Set\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"in\"/></method>"
        "</interface>\n";
    auto args = [&](std::string_view signature, const char* direction) {
        // Cuts a signature into its complete types, one argument for each: "iiu" gives three,
        // while "a(so)" stays one. The loop moves only as far as complete_type_end does, so the
        // tables must hold valid signatures.
        for (std::size_t at = 0; at < signature.size();) {
            const std::size_t end = wire::complete_type_end(signature, at);  // one argument
            xml += "<arg type=\"" + std::string(signature.substr(at, end - at)) + "\" direction=\"" + direction + "\"/>";
            at = end;
        }
    };
    for (const Interface* i : list) {
        xml += " <interface name=\"" + std::string(i->name) + "\">";
        for (const Method& m : i->methods) {
            xml += "<method name=\"" + std::string(m.name) + "\">";
            args(m.in, "in");
            args(m.out, "out");
            xml += "</method>";
        }
        for (const Property& p : i->properties) {
            // The same test as in the Set branch of properties_answer; if another property becomes
            // writable, both have to change.
            const bool writable = i->properties.data() == application_properties && std::strcmp(p.name, "Id") == 0;
            xml += "<property name=\"" + std::string(p.name) + "\" type=\"" + p.type + "\" access=\"" +
                   (writable ? "readwrite" : "read") + "\"/>";
        }
        xml += "</interface>\n";
    }
    return xml + "</node>\n";
}

}  // namespace

// Made on the first call and then shared. The reference is not const, since a Set of Id writes
// through it.
Peer& peer()
{
    static Peer connection;
    return connection;
}

// Refusals come in a fixed order: no object, no interface or method, wrong signature, unreadable
// arguments, and last an answer that cannot be written. Introspect is handled ahead of them, since
// it also works on paths without an object.
wire::Message answer(const wire::Message& call)
{
    // Null for the cache, which is no node, and also for a node whose window, box or item is gone.
    // interfaces_at tells the two apart by the path.
    const Node* node = call.path == kCachePath ? nullptr : node_at(call.path.c_str());
    const std::vector<const Interface*> list = interfaces_at(call.path, node);
    const bool introspect = (call.interface == kIntrospectable || call.interface.empty()) && call.member == "Introspect";
    if (introspect) {
        // Every path that leads to objects answers, as toolkits' do, so that a tree can be walked.
        const std::set<std::string> children = child_names(call.path);
        if (list.empty() && children.empty()) return fail(call, "UnknownObject", "No object at " + quoted(call.path));
        if (!call.signature.empty()) return fail(call, "InvalidArgs", "Introspect takes no arguments");
        wire::Message reply = wire::method_return(call);
        Writer out;
        out.string(introspection(list, children));
        reply.set_body(std::move(out));
        return reply;
    }
    if (list.empty()) return fail(call, "UnknownObject", "No object at " + quoted(call.path));
    // Node{} is a temporary, so the conditional yields a copy in either case, and the reference
    // keeps that copy alive to the end of the function. The cache's handler gets the root this way
    // and does not use it.
    const Node& target = node != nullptr ? *node : Node{};
    // Properties must be named. A bare "Get" without an interface goes on to the tables below,
    // where no row has that name, and ends as UnknownMethod.
    if (call.interface == kProperties) {
        wire::Message reply = properties_answer(call, target, list);
        // put_property checks a value's type but not whether its text could be written; set_body
        // has recorded that in body_ok.
        return reply.body_ok ? reply : fail(call, "Failed", "The property could not be written");
    }
    // With no interface named, the first that has the method answers.
    const Method* method = nullptr;
    for (const Interface* i : list) {
        if (!call.interface.empty() && call.interface != i->name) continue;
        for (const Method& m : i->methods) {
            if (call.member == m.name) method = &m;
        }
        if (method != nullptr) break;
    }
    if (method == nullptr) {
        // Tells a missing interface from a missing method, so the caller learns which of the two
        // names was wrong.
        if (!call.interface.empty() && find_interface(list, call.interface) == nullptr) {
            return fail(call, "UnknownInterface", "No interface " + quoted(call.interface) + " at " + quoted(call.path));
        }
        return fail(call, "UnknownMethod", "No method " + quoted(call.member) + " at " + quoted(call.path));
    }
    // An exact match, so a handler can read its arguments in order without looking at their types:
    // Contains takes "iiu", and "ii" stops here. The member equals a table name by now and needs
    // no shortening, unlike the signature.
    if (call.signature != method->in) {
        return fail(call, "InvalidArgs", call.member + " takes \"" + method->in + "\", not \"" + quoted(call.signature) + "\"");
    }
    Reader in = call.reader();
    Writer out;
    if (!method->call(target, in, out)) return fail(call, "InvalidArgs", "Unreadable arguments");
    // A text that is no UTF-8, or an answer of another shape than declared, is not sent.
    if (!out.ok() || out.signature() != method->out) return fail(call, "Failed", "The answer could not be written");
    wire::Message reply = wire::method_return(call);
    reply.set_body(std::move(out));
    return reply;
}

// The call is carried out even when no reply is wanted, because DoAction and Set matter for what
// they do.
void serve_call(Connection& bus, const wire::Message& call)
{
    wire::Message reply = answer(call);
    if ((call.flags & wire::kNoReplyExpected) == 0) bus.send(std::move(reply));
}

// The body has the same signature, "siiva{sv}", with or without a child: the variant hides whether
// it holds a reference or the number 0. `child` is only read during the call.
void emit(Connection& bus, const Node& node, const char* group, const char* member, const char* detail, int detail1,
          int detail2, const Node* child)
{
    // `group` completes the interface's name: "Object" gives "org.a11y.atspi.Event.Object".
    wire::Message m = wire::signal(path_of(node), std::string("org.a11y.atspi.Event.") + group, member);
    Writer w;
    w.string(detail);
    w.int32(detail1);
    w.int32(detail2);
    if (child != nullptr) {
        w.open_variant("(so)");
        reference(w, *child);
    } else {
        w.open_variant("i");
        w.int32(0);
    }
    // Closes the variant that either branch above has opened.
    w.close_variant();
    // The dictionary at the end is empty but must be there, or the body would lose its "a{sv}".
    w.close_array(w.open_array("{sv}"));
    m.set_body(std::move(w));
    bus.send(std::move(m));
}

}  // namespace win32::a11y
