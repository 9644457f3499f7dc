#include "win32/a11y/bridge.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "win32/a11y/connection.h"
#include "win32/a11y/keys.h"
#include "win32/a11y/objects.h"
#include "win32/a11y/tree.h"
#include "win32/user/announce.h"
#include "win32/user/message_box.h"

namespace win32::a11y {
namespace {

constexpr std::uint64_t kCallTimeoutUs = 5'000'000;
constexpr std::uint64_t kFirstRetryUs = 100'000;  // after an accessibility bus dropped us
constexpr std::uint64_t kLastRetryUs = 3'000'000;
// A bus that kept the program this long was no peer knocking it off: the next loss starts the
// backoff again from the first delay.
constexpr std::uint64_t kStayedUs = 30'000'000;
constexpr std::uint64_t kFirstEmbedDelayUs = 500'000;  // a registry that has not answered
constexpr std::uint64_t kLastEmbedDelayUs = 8'000'000;

struct State {
    bool started = false;
    std::unique_ptr<Connection> session;  // where org.a11y.Bus is asked for and followed
    std::unique_ptr<Connection> bus;      // the accessibility bus
    bool registered = false;    // embedded in the registry's desktop
    bool bus_broken = false;    // dropped after its processing returns
    bool session_broken = false;
    std::uint64_t retry_at = 0;  // CLOCK_MONOTONIC microseconds; 0: none
    std::uint64_t retry_delay = kFirstRetryUs;
    std::string bus_address;    // where the accessibility bus was found
    std::uint64_t registered_at = 0;  // when the program last joined a registry's desktop
    std::uint64_t session_retry_at = 0;  // when to open a lost session bus again; 0: not now
    std::uint64_t session_delay = kFirstRetryUs;
    std::uint64_t embed_at = 0;  // when to ask the registry again; 0: not now
    std::uint64_t embed_delay = kFirstEmbedDelayUs;
    std::uint32_t embed_call = 0;  // the Embed awaiting its answer
    std::string embed_held_by;     // the registry that has it, if known
    std::string registered_with;   // the registry that answered it
};
State bridge_state;

void forget_embed_call()
{
    if (bridge_state.embed_call != 0 && bridge_state.bus != nullptr) bridge_state.bus->cancel(bridge_state.embed_call);
    bridge_state.embed_call = 0;
    bridge_state.embed_held_by.clear();
}

void drop_bus()
{
    forget_embed_call();
    bridge_state.bus.reset();
    bridge_state.registered = false;
    bridge_state.registered_with.clear();
    bridge_state.bus_broken = false;
    bridge_state.embed_at = 0;
}

void announce_state();

void retry_embed_later()
{
    bridge_state.embed_at = monotonic_us() + bridge_state.embed_delay;
    bridge_state.embed_delay = std::min(bridge_state.embed_delay * 2, kLastEmbedDelayUs);
}

void on_embedded(const wire::Message& reply)
{
    bridge_state.embed_call = 0;
    bridge_state.embed_held_by.clear();
    // Refused, or its registry went without answering: asked again, less and less often.
    if (reply.is_error()) {
        retry_embed_later();
        return;
    }
    wire::Reader r = reply.reader();
    std::string_view name;
    std::string_view path;
    if (!r.open_struct() || !r.string(name) || !r.string(path) || !r.close()) return;
    peer().desktop_name = name;
    peer().desktop_path = path;
    bridge_state.registered = true;
    bridge_state.registered_with = reply.sender;
    bridge_state.registered_at = monotonic_us();
    bridge_state.embed_at = 0;
    bridge_state.embed_delay = kFirstEmbedDelayUs;
    // What a screen reader missed before: the active window and where the keyboard is.
    announce_state();
    count_key_listeners(*bridge_state.bus);
}

// One Embed at a time, and awaited as long as its registry holds the name: the registry lists
// the program once for each Embed it answers, however late.
void send_embed()
{
    bridge_state.embed_at = 0;
    forget_embed_call();
    if (bridge_state.bus == nullptr || peer().unique_name.empty()) return;
    wire::Message call = wire::method_call(kRegistry, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket", "Embed");
    wire::Writer w;
    w.reference(peer().unique_name, path_of(Node{}));
    call.set_body(std::move(w));
    bridge_state.embed_call = bridge_state.bus->call(std::move(call), on_embedded, Connection::kNoTimeout);
    if (bridge_state.embed_call == 0) retry_embed_later();
}

bool read_owner_change(const wire::Message& m, std::string_view& name, std::string_view& old_owner, std::string_view& new_owner)
{
    wire::Reader r = m.reader();
    return m.signature == "sss" && r.string(name) && r.string(old_owner) && r.string(new_owner);
}

// The registry's name changing hands: a call held by the one that left is asked again of the
// one that came, and a registry that comes after ours went is joined.
void on_registry_owner(const wire::Message& m)
{
    std::string_view name, old_owner, new_owner;
    if (!read_owner_change(m, name, old_owner, new_owner) || name != kRegistry) return;
    bridge_state.embed_delay = kFirstEmbedDelayUs;
    if (bridge_state.embed_call != 0) {
        const std::string& held_by = bridge_state.embed_held_by;
        // Sent while the name had no owner known to us: when it had none, the call started
        // this registry and is delivered to it.
        if (held_by.empty() && old_owner.empty()) {
            bridge_state.embed_held_by = new_owner;
            return;
        }
        if (!held_by.empty() && held_by != old_owner) return;
        // The call is with a registry that left the name, which may never answer it.
        forget_embed_call();
        if (!new_owner.empty()) {
            send_embed();
        } else {
            retry_embed_later();  // the next call starts a registry, where one can be started
        }
        return;
    }
    if (bridge_state.registered && bridge_state.registered_with == old_owner) {
        bridge_state.registered = false;
        bridge_state.registered_with.clear();
    }
    if (!bridge_state.registered && !new_owner.empty()) send_embed();
}

// The connection is up and our unique name known: join the registry's desktop.
void on_connected()
{
    Connection& bus = *bridge_state.bus;
    peer().unique_name = bus.unique_name();
    bus.add_rule(owner_changes_of(kRegistry), on_registry_owner);
    watch_key_listeners(bus);
    bridge_state.embed_delay = kFirstEmbedDelayUs;
    send_embed();
}

void connect_to(const char* address)
{
    drop_bus();
    bridge_state.bus_address = address;
    bridge_state.bus = Connection::open(address);
    if (bridge_state.bus == nullptr) {
        bridge_state.retry_at = monotonic_us() + bridge_state.retry_delay;
        return;
    }
    bridge_state.bus->serve([](const wire::Message& call) { serve_call(*bridge_state.bus, call); });
    bridge_state.bus->on_connected(on_connected);
}

void on_address(const wire::Message& reply)
{
    // No owner (the launcher is not running): no assistive technology either; its coming is
    // watched for.
    if (reply.is_error()) return;
    wire::Reader r = reply.reader();
    std::string_view address;
    // (A session bus opened again names the bus the program is already on: nothing changes.)
    if (!r.string(address) || address.empty()) return;
    if (bridge_state.bus != nullptr && !bridge_state.bus_broken && address == bridge_state.bus_address) return;
    connect_to(std::string(address).c_str());
}

void ask_for_address()
{
    bridge_state.retry_at = 0;
    if (bridge_state.session == nullptr) return;
    wire::Message call = wire::method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    // Never started for us: a launcher that is not running means no screen reader is either.
    call.flags = wire::kNoAutoStart;
    bridge_state.session->call(std::move(call), on_address, kCallTimeoutUs);
}

void on_owner_changed(const wire::Message& m)
{
    std::string_view name, old_owner, new_owner;
    if (!read_owner_change(m, name, old_owner, new_owner) || name != "org.a11y.Bus") return;
    bridge_state.bus_broken = bridge_state.bus != nullptr;  // the old bus went with its owner
    if (!new_owner.empty()) {
        bridge_state.retry_delay = kFirstRetryUs;
        bridge_state.retry_at = monotonic_us();  // asked once the old connection is dropped
    }
}

void follow_session_bus(const std::string& address)
{
    bridge_state.session = Connection::open(address);
    if (bridge_state.session == nullptr) {
        bridge_state.session_retry_at = monotonic_us() + bridge_state.session_delay;
        bridge_state.session_delay = std::min(bridge_state.session_delay * 2, kLastRetryUs);
        return;
    }
    bridge_state.session->on_connected([] { bridge_state.session_delay = kFirstRetryUs; });
    // The watch goes first, so that no appearance of the launcher falls between it and the ask.
    bridge_state.session->add_rule(owner_changes_of("org.a11y.Bus"), on_owner_changed);
    ask_for_address();
}

// Processing may break a connection; it is dropped only once its processing has returned.
void process(const std::unique_ptr<Connection>& bus, bool& broken)
{
    for (int round = 0; bus != nullptr && round < 64; ++round) {
        const int r = bus->process();
        if (r < 0) broken = true;
        if (r <= 0 || broken) break;
    }
}

}  // namespace

namespace {
user::Follower& bridge_follower();
}  // namespace

const std::string& registry_owner() { return bridge_state.registered_with; }

Connection* bus_if_registered() { return bridge_state.registered ? bridge_state.bus.get() : nullptr; }

void start()
{
    if (bridge_state.started) return;
    bridge_state.started = true;
    if (const char* off = std::getenv("W32_A11Y"); off != nullptr && std::strcmp(off, "0") == 0) return;
    user::set_follower(&bridge_follower());
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        connect_to(address);
        return;
    }
    // No session bus to ask: nothing to follow either.
    const std::string session = session_bus_address();
    if (!session.empty()) follow_session_bus(session);
}

void add_waits(std::vector<pollfd>& fds, int& timeout_ms)
{
    std::uint64_t deadline = bridge_state.retry_at != 0 ? bridge_state.retry_at : UINT64_MAX;
    if (bridge_state.embed_at != 0) deadline = std::min(deadline, bridge_state.embed_at);
    if (bridge_state.session_retry_at != 0) deadline = std::min(deadline, bridge_state.session_retry_at);
    for (const auto* bus : {&bridge_state.session, &bridge_state.bus}) {
        if (*bus == nullptr) continue;
        if ((*bus)->fd() >= 0) fds.push_back({(*bus)->fd(), (*bus)->events(), 0});
        deadline = std::min(deadline, (*bus)->deadline());
    }
    if (deadline == UINT64_MAX) return;
    const std::uint64_t now = monotonic_us();
    const auto ms = static_cast<int>(std::min<std::uint64_t>(deadline > now ? (deadline - now + 999) / 1000 : 0, 60'000));
    timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
}

void dispatch()
{
    process(bridge_state.session, bridge_state.session_broken);
    process(bridge_state.bus, bridge_state.bus_broken);
    if (bridge_state.session_broken) {
        // Lost (the session bus restarted): opened again later, less and less often.
        bridge_state.session.reset();
        bridge_state.session_broken = false;
        bridge_state.session_retry_at = monotonic_us() + bridge_state.session_delay;
        bridge_state.session_delay = std::min(bridge_state.session_delay * 2, kLastRetryUs);
    }
    if (bridge_state.session_retry_at != 0 && monotonic_us() >= bridge_state.session_retry_at) {
        bridge_state.session_retry_at = 0;
        const std::string session = session_bus_address();
        if (!session.empty()) follow_session_bus(session);
    }
    if (bridge_state.bus_broken) {
        // A bus that dropped the program soon after it joined keeps the backoff growing.
        if (bridge_state.registered && monotonic_us() - bridge_state.registered_at >= kStayedUs) {
            bridge_state.retry_delay = kFirstRetryUs;
        }
        drop_bus();
        // Only the accessibility bus went: ask again later, less and less often.
        if (bridge_state.retry_at == 0) {
            bridge_state.retry_at = monotonic_us() + bridge_state.retry_delay;
            bridge_state.retry_delay = std::min(bridge_state.retry_delay * 2, kLastRetryUs);
        }
    }
    if (bridge_state.embed_at != 0 && monotonic_us() >= bridge_state.embed_at) send_embed();
    if (bridge_state.retry_at != 0 && monotonic_us() >= bridge_state.retry_at) {
        if (bridge_state.session != nullptr) {
            ask_for_address();
        } else if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0') {
            bridge_state.retry_at = 0;
            connect_to(address);
        } else {
            bridge_state.retry_at = 0;
        }
    }
}

namespace {

// A child of the application added (at its index) or gone (after the last one left).
void application_child_changed(Connection& bus, const Node& child, bool added)
{
    const Node root{};
    const int index = added ? index_in_parent(child) : static_cast<int>(children_of(root).size());
    emit(bus, root, "Object", "ChildrenChanged", added ? "add" : "remove", index, 0, &child);
}

void highlight_changed(Kind items, Kind container, int old_item, int new_item)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    if (old_item >= 0) {
        const Node old_node{items, old_item};
        emit(*bus, old_node, "Object", "StateChanged", "selected", 0, 0);
        emit(*bus, old_node, "Object", "StateChanged", "focused", 0, 0);
    }
    if (new_item >= 0) {
        const Node new_node{items, new_item};
        emit(*bus, new_node, "Object", "StateChanged", "selected", 1, 0);
        emit(*bus, new_node, "Object", "StateChanged", "focused", 1, 0);
    }
    emit(*bus, Node{container}, "Object", "SelectionChanged", "", 0, 0);
}

}  // namespace

// The events of the layer's announcements.
namespace {

void menu_loop_ended()
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node client{Kind::client};
    if ((states_of(client)[0] & (1u << state::focused)) != 0) emit(*bus, client, "Object", "StateChanged", "focused", 1, 0);
}


// The main window exists and is the active one.
bool frame_active()
{
    const Node frame{Kind::frame};
    return node_at(path_of(frame).c_str()) != nullptr && (states_of(frame)[0] & (1u << state::active)) != 0;
}

void announce_state()
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    if (user::open_message_box() != nullptr) {
        const Node box{Kind::box};
        emit(*bus, box, "Window", "Activate", "", 0, 0);
        emit(*bus, Node{Kind::box_button, user::open_message_box()->view->focused}, "Object", "StateChanged", "focused", 1, 0);
        return;
    }
    if (!frame_active()) return;
    const Node frame{Kind::frame};
    emit(*bus, frame, "Window", "Activate", "", 0, 0);
    emit(*bus, frame, "Object", "StateChanged", "active", 1, 0);
    menu_loop_ended();  // the drawing area's focus, where it has it
}


void box_focus_changed(int old_button, int new_button)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    emit(*bus, Node{Kind::box_button, old_button}, "Object", "StateChanged", "focused", 0, 0);
    emit(*bus, Node{Kind::box_button, new_button}, "Object", "StateChanged", "focused", 1, 0);
}

void menu_highlight_changed(int old_item, int new_item)
{
    highlight_changed(Kind::menu_item, Kind::menu_bar, old_item, new_item);
}

void popup_highlight_changed(int old_item, int new_item)
{
    highlight_changed(Kind::popup_item, Kind::popup, old_item, new_item);
}

// A popup comes and goes as a child of the application, as toolkits' menus do.
void popup_shown(bool shown)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node popup{Kind::popup};
    application_child_changed(*bus, popup, shown);
    emit(*bus, popup, "Object", "StateChanged", "showing", shown ? 1 : 0, 0);
    // The keyboard is back in the frame's window, as when a toolkit's menu window closes.
    if (!shown && frame_active()) emit(*bus, Node{Kind::frame}, "Window", "Activate", "", 0, 0);
}

void window_activation_changed(bool active)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node frame{Kind::frame};
    emit(*bus, frame, "Window", active ? "Activate" : "Deactivate", "", 0, 0);
    emit(*bus, frame, "Object", "StateChanged", "active", active ? 1 : 0, 0);
    if (active) menu_loop_ended();
}

void window_minimized_changed(bool minimized)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node frame{Kind::frame};
    emit(*bus, frame, "Object", "StateChanged", "iconified", minimized ? 1 : 0, 0);
    emit(*bus, frame, "Object", "StateChanged", "showing", minimized ? 0 : 1, 0);
    emit(*bus, frame, "Window", minimized ? "Minimize" : "Restore", "", 0, 0);
}

void message_box_shown(bool shown)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node box{Kind::box};
    application_child_changed(*bus, box, shown);
    emit(*bus, box, "Window", shown ? "Create" : "Destroy", "", 0, 0);
}

// Read once it has the keyboard, so that the answer the user gives on hearing it reaches it.
void message_box_active()
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr || user::open_message_box() == nullptr) return;
    emit(*bus, Node{Kind::box}, "Window", "Activate", "", 0, 0);
    emit(*bus, Node{Kind::box_button, user::open_message_box()->view->focused}, "Object", "StateChanged", "focused", 1, 0);
}

void window_destroyed()
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node frame{Kind::frame};
    emit(*bus, Node{}, "Object", "ChildrenChanged", "remove", 0, 0, &frame);
    emit(*bus, frame, "Window", "Destroy", "", 0, 0);
}

}  // namespace

namespace {

// The layer's announcements, as the events above.
class BridgeFollower final : public user::Follower {
public:
    void changed(const user::Announcement& a) override
    {
        switch (a.change) {
        case user::Change::menu_highlight: menu_highlight_changed(a.from, a.to); break;
        case user::Change::popup_highlight: popup_highlight_changed(a.from, a.to); break;
        case user::Change::box_focus: box_focus_changed(a.from, a.to); break;
        case user::Change::activation: window_activation_changed(a.on); break;
        case user::Change::minimized: window_minimized_changed(a.on); break;
        case user::Change::popup_shown: popup_shown(a.on); break;
        case user::Change::message_box_shown: message_box_shown(a.on); break;
        case user::Change::message_box_active: message_box_active(); break;
        case user::Change::menu_loop_ended: menu_loop_ended(); break;
        case user::Change::window_destroyed: window_destroyed(); break;
        }
    }
    bool listens_for_keys() override { return a11y::listens_for_keys(); }
    void offer_key(const host::Event& key, std::function<void(bool)> answered) override
    {
        a11y::offer_key(offer_for(key), std::move(answered));
    }
};

user::Follower& bridge_follower()
{
    static BridgeFollower follower;
    return follower;
}

}  // namespace

}  // namespace win32::a11y
