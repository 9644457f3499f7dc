#include "win32/a11y/bridge.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/a11y/keys.h"
#include "win32/a11y/objects.h"
#include "win32/a11y/sdbus.h"
#include "win32/a11y/tree.h"
#include "win32/user/message_box.h"

namespace win32::a11y {
namespace {

constexpr std::uint64_t kCallTimeoutUs = 5'000'000;
constexpr std::uint64_t kFirstRetryUs = 100'000;  // after an accessibility bus dropped us
constexpr std::uint64_t kLastRetryUs = 3'000'000;
constexpr std::uint64_t kFirstEmbedDelayUs = 500'000;  // a registry that has not answered
constexpr std::uint64_t kLastEmbedDelayUs = 8'000'000;

struct State {
    bool started = false;
    const SdBus* sd = nullptr;
    sd_bus* session = nullptr;  // where org.a11y.Bus is asked for and followed
    sd_bus* bus = nullptr;      // the accessibility bus
    bool registered = false;    // embedded in the registry's desktop
    bool bus_broken = false;    // dropped after its processing returns
    bool session_broken = false;
    std::uint64_t retry_at = 0;  // CLOCK_MONOTONIC microseconds; 0: none
    std::uint64_t retry_delay = kFirstRetryUs;
    std::uint64_t embed_at = 0;  // when to ask the registry again; 0: not now
    std::uint64_t embed_delay = kFirstEmbedDelayUs;
    sd_bus_slot* embed_call = nullptr;  // the Embed awaiting its answer
    std::string embed_held_by;          // the registry that has it, if known
    std::string registered_with;        // the registry that answered it
};
State bridge_state;


void forget_embed_call()
{
    if (bridge_state.embed_call != nullptr) bridge_state.sd->sd_bus_slot_unref(bridge_state.embed_call);
    bridge_state.embed_call = nullptr;
    bridge_state.embed_held_by.clear();
}

void drop_bus()
{
    forget_embed_call();
    if (bridge_state.bus != nullptr) bridge_state.sd->sd_bus_close_unref(bridge_state.bus);
    bridge_state.bus = nullptr;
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

int on_embedded(sd_bus_message* reply, void*, sd_bus_error*)
{
    forget_embed_call();
    // Refused, or its registry went without answering: asked again, less and less often.
    if (bridge_state.sd->sd_bus_message_is_method_error(reply, nullptr)) {
        retry_embed_later();
        return 0;
    }
    const char* name = nullptr;
    const char* path = nullptr;
    if (bridge_state.sd->sd_bus_message_read(reply, "(so)", &name, &path) < 0) return 0;
    const char* sender = bridge_state.sd->sd_bus_message_get_sender(reply);
    peer().desktop_name = name;
    peer().desktop_path = path;
    bridge_state.registered = true;
    bridge_state.registered_with = sender != nullptr ? sender : "";
    bridge_state.retry_delay = kFirstRetryUs;
    bridge_state.embed_at = 0;
    bridge_state.embed_delay = kFirstEmbedDelayUs;
    // What a screen reader missed before: the active window and where the keyboard is.
    announce_state();
    count_key_listeners(bridge_state.bus);
    return 0;
}

// One Embed at a time, and awaited as long as its registry holds the name: the registry lists
// the program once for each Embed it answers, however late.
void send_embed()
{
    bridge_state.embed_at = 0;
    forget_embed_call();
    if (bridge_state.bus == nullptr || peer().unique_name.empty()) return;
    sd_bus_message* call = nullptr;
    int r = bridge_state.sd->sd_bus_message_new_method_call(bridge_state.bus, &call, "org.a11y.atspi.Registry",
                                                            "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket", "Embed");
    if (r >= 0) r = bridge_state.sd->sd_bus_message_append(call, "(so)", peer().unique_name.c_str(), path_of(Node{}).c_str());
    // UINT64_MAX: no timeout.
    if (r >= 0) r = bridge_state.sd->sd_bus_call_async(bridge_state.bus, &bridge_state.embed_call, call, on_embedded, nullptr, UINT64_MAX);
    if (r < 0) {
        bridge_state.embed_call = nullptr;
        retry_embed_later();
    }
    bridge_state.sd->sd_bus_message_unref(call);
}

// The registry's name changing hands: a call held by the one that left is asked again of the
// one that came, and a registry that comes after ours went is joined.
int on_registry_owner(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (bridge_state.sd->sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (std::strcmp(name, "org.a11y.atspi.Registry") != 0 || old_owner == nullptr || new_owner == nullptr) return 0;
    bridge_state.embed_delay = kFirstEmbedDelayUs;
    if (bridge_state.embed_call != nullptr) {
        const std::string& held_by = bridge_state.embed_held_by;
        // Sent while the name had no owner known to us: when it had none, the call started
        // this registry and is delivered to it.
        if (held_by.empty() && *old_owner == '\0') {
            bridge_state.embed_held_by = new_owner;
            return 0;
        }
        if (!held_by.empty() && held_by != old_owner) return 0;
        // The call is with a registry that left the name, which may never answer it.
        forget_embed_call();
        if (*new_owner != '\0') {
            send_embed();
        } else {
            retry_embed_later();  // the next call starts a registry, where one can be started
        }
        return 0;
    }
    if (bridge_state.registered && bridge_state.registered_with == old_owner) {
        bridge_state.registered = false;
        bridge_state.registered_with.clear();
    }
    if (!bridge_state.registered && *new_owner != '\0') send_embed();
    return 0;
}

// The connection is up and our unique name known: join the registry's desktop.
int on_local_signal(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* member = bridge_state.sd->sd_bus_message_get_member(m);
    if (member != nullptr && std::strcmp(member, "Disconnected") == 0) {
        bridge_state.bus_broken = true;
        return 0;
    }
    if (member == nullptr || std::strcmp(member, "Connected") != 0) return 0;
    const char* unique = nullptr;
    if (bridge_state.sd->sd_bus_get_unique_name(bridge_state.bus, &unique) < 0 || unique == nullptr) return 0;
    peer().unique_name = unique;
    bridge_state.sd->sd_bus_add_match_async(bridge_state.bus, nullptr,
                                            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                            "member='NameOwnerChanged',arg0='org.a11y.atspi.Registry'",
                                            on_registry_owner, nullptr, nullptr);
    watch_key_listeners(bridge_state.bus);
    bridge_state.embed_delay = kFirstEmbedDelayUs;
    send_embed();
    return 0;
}

void connect_to(const char* address)
{
    drop_bus();
    const SdBus& sd = *bridge_state.sd;
    sd_bus* bus = nullptr;
    if (sd.sd_bus_new(&bus) < 0) return;
    // Trusted: otherwise sd-bus asks the bus for each caller's credentials, blocking, per call.
    const bool set = sd.sd_bus_set_address(bus, address) >= 0 && sd.sd_bus_set_bus_client(bus, 1) >= 0 &&
                     sd.sd_bus_set_trusted(bus, 1) >= 0 && sd.sd_bus_set_connected_signal(bus, 1) >= 0;
    if (!set || !serve_objects(bus) ||
        sd.sd_bus_add_match_async(bus, nullptr, "type='signal',path='/org/freedesktop/DBus/Local'", on_local_signal,
                                  nullptr, nullptr) < 0 ||
        sd.sd_bus_start(bus) < 0) {
        sd.sd_bus_close_unref(bus);
        bridge_state.retry_at = monotonic_us() + bridge_state.retry_delay;
        return;
    }
    bridge_state.bus = bus;
}

int on_address(sd_bus_message* reply, void*, sd_bus_error*)
{
    // No owner (the launcher is not running): no assistive technology either; its coming is
    // watched for.
    if (bridge_state.sd->sd_bus_message_is_method_error(reply, nullptr)) return 0;
    const char* address = nullptr;
    if (bridge_state.sd->sd_bus_message_read(reply, "s", &address) >= 0 && address != nullptr && *address != '\0') {
        connect_to(address);
    }
    return 0;
}

void ask_for_address()
{
    bridge_state.retry_at = 0;
    if (bridge_state.session == nullptr) return;
    const SdBus& sd = *bridge_state.sd;
    sd_bus_message* call = nullptr;
    int r = sd.sd_bus_message_new_method_call(bridge_state.session, &call, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                              "GetAddress");
    // Never started for us: a launcher that is not running means no screen reader is either.
    if (r >= 0) r = sd.sd_bus_message_set_auto_start(call, 0);
    if (r >= 0) sd.sd_bus_call_async(bridge_state.session, nullptr, call, on_address, nullptr, kCallTimeoutUs);
    sd.sd_bus_message_unref(call);
}

int on_owner_changed(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (bridge_state.sd->sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (std::strcmp(name, "org.a11y.Bus") != 0) return 0;
    bridge_state.bus_broken = bridge_state.bus != nullptr;  // the old bus went with its owner
    if (new_owner != nullptr && *new_owner != '\0') {
        bridge_state.retry_delay = kFirstRetryUs;
        bridge_state.retry_at = monotonic_us();  // asked once the old connection is dropped
    }
    return 0;
}

int on_session_local(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* member = bridge_state.sd->sd_bus_message_get_member(m);
    if (member != nullptr && std::strcmp(member, "Disconnected") == 0) bridge_state.session_broken = true;
    return 0;
}

void follow_session_bus()
{
    const SdBus& sd = *bridge_state.sd;
    if (sd.sd_bus_open_user(&bridge_state.session) < 0) {
        bridge_state.session = nullptr;
        return;
    }
    // The watch goes first, so that no appearance of the launcher falls between it and the ask.
    sd.sd_bus_add_match_async(bridge_state.session, nullptr,
                              "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                              "member='NameOwnerChanged',arg0='org.a11y.Bus'",
                              on_owner_changed, nullptr, nullptr);
    sd.sd_bus_add_match_async(bridge_state.session, nullptr, "type='signal',path='/org/freedesktop/DBus/Local'",
                              on_session_local, nullptr, nullptr);
    ask_for_address();
}

// Processing may break a connection; it is dropped only once sd-bus has returned from it.
void process(sd_bus*& bus, bool& broken)
{
    for (int round = 0; bus != nullptr && round < 64; ++round) {
        const int r = bridge_state.sd->sd_bus_process(bus, nullptr);
        if (r < 0) broken = true;
        if (r <= 0 || broken) break;
    }
}

bool set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Where sd-bus looks for the session bus when DBUS_SESSION_BUS_ADDRESS is not set.
bool session_bus_socket_exists()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat info {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::uint64_t monotonic_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

sd_bus* bus_if_registered() { return bridge_state.registered && bridge_state.bus != nullptr ? bridge_state.bus : nullptr; }
const SdBus* bridge_calls() { return bridge_state.sd; }

void start()
{
    if (bridge_state.started) return;
    bridge_state.started = true;
    if (const char* off = std::getenv("W32_A11Y"); off != nullptr && std::strcmp(off, "0") == 0) return;
    // No session bus to ask and no accessibility bus named: libsystemd is not even loaded.
    if (!set("AT_SPI_BUS_ADDRESS") && !set("DBUS_SESSION_BUS_ADDRESS") && !session_bus_socket_exists()) return;
    bridge_state.sd = sdbus();
    if (bridge_state.sd == nullptr) return;
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        connect_to(address);
        return;
    }
    follow_session_bus();
}

void add_waits(std::vector<pollfd>& fds, int& timeout_ms)
{
    if (bridge_state.sd == nullptr) return;
    std::uint64_t deadline = bridge_state.retry_at != 0 ? bridge_state.retry_at : UINT64_MAX;
    if (bridge_state.embed_at != 0) deadline = std::min(deadline, bridge_state.embed_at);
    for (sd_bus* bus : {bridge_state.session, bridge_state.bus}) {
        if (bus == nullptr) continue;
        const int fd = bridge_state.sd->sd_bus_get_fd(bus);
        const int events = bridge_state.sd->sd_bus_get_events(bus);
        if (fd >= 0) fds.push_back({fd, static_cast<short>(events > 0 ? events : POLLIN), 0});
        std::uint64_t at = UINT64_MAX;
        if (bridge_state.sd->sd_bus_get_timeout(bus, &at) >= 0) deadline = std::min(deadline, at);
    }
    if (deadline == UINT64_MAX) return;
    const std::uint64_t now = monotonic_us();
    const auto ms = static_cast<int>(std::min<std::uint64_t>(deadline > now ? (deadline - now + 999) / 1000 : 0, 60'000));
    timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
}

void dispatch()
{
    if (bridge_state.sd == nullptr) return;
    process(bridge_state.session, bridge_state.session_broken);
    process(bridge_state.bus, bridge_state.bus_broken);
    if (bridge_state.session_broken) {
        bridge_state.sd->sd_bus_close_unref(bridge_state.session);
        bridge_state.session = nullptr;
        bridge_state.session_broken = false;
    }
    if (bridge_state.bus_broken) {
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
void application_child_changed(sd_bus* bus, const Node& child, bool added)
{
    const Node root{};
    const int index = added ? index_in_parent(child) : static_cast<int>(children_of(root).size());
    emit(bus, root, "Object", "ChildrenChanged", added ? "add" : "remove", index, 0, &child);
}

void highlight_changed(Kind items, Kind container, int old_item, int new_item)
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    if (old_item >= 0) {
        const Node old_node{items, old_item};
        emit(bus, old_node, "Object", "StateChanged", "selected", 0, 0);
        emit(bus, old_node, "Object", "StateChanged", "focused", 0, 0);
    }
    if (new_item >= 0) {
        const Node new_node{items, new_item};
        emit(bus, new_node, "Object", "StateChanged", "selected", 1, 0);
        emit(bus, new_node, "Object", "StateChanged", "focused", 1, 0);
    }
    emit(bus, Node{container}, "Object", "SelectionChanged", "", 0, 0);
}

}  // namespace

void menu_loop_ended()
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node client{Kind::client};
    if ((states_of(client)[0] & (1u << state::focused)) != 0) emit(bus, client, "Object", "StateChanged", "focused", 1, 0);
}

namespace {

// The main window exists and is the active one.
bool frame_active()
{
    const Node frame{Kind::frame};
    return node_at(path_of(frame).c_str()) != nullptr && (states_of(frame)[0] & (1u << state::active)) != 0;
}

void announce_state()
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    if (user::open_message_box() != nullptr) {
        const Node box{Kind::box};
        emit(bus, box, "Window", "Activate", "", 0, 0);
        emit(bus, Node{Kind::box_button, user::open_message_box()->view->focused}, "Object", "StateChanged", "focused", 1, 0);
        return;
    }
    if (!frame_active()) return;
    const Node frame{Kind::frame};
    emit(bus, frame, "Window", "Activate", "", 0, 0);
    emit(bus, frame, "Object", "StateChanged", "active", 1, 0);
    menu_loop_ended();  // the drawing area's focus, where it has it
}

}  // namespace

void box_focus_changed(int old_button, int new_button)
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    emit(bus, Node{Kind::box_button, old_button}, "Object", "StateChanged", "focused", 0, 0);
    emit(bus, Node{Kind::box_button, new_button}, "Object", "StateChanged", "focused", 1, 0);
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
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node popup{Kind::popup};
    application_child_changed(bus, popup, shown);
    emit(bus, popup, "Object", "StateChanged", "showing", shown ? 1 : 0, 0);
    // The keyboard is back in the frame's window, as when a toolkit's menu window closes.
    if (!shown && frame_active()) emit(bus, Node{Kind::frame}, "Window", "Activate", "", 0, 0);
}

void window_activation_changed(bool active)
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node frame{Kind::frame};
    emit(bus, frame, "Window", active ? "Activate" : "Deactivate", "", 0, 0);
    emit(bus, frame, "Object", "StateChanged", "active", active ? 1 : 0, 0);
    if (active) menu_loop_ended();
}

void window_minimized_changed(bool minimized)
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node frame{Kind::frame};
    emit(bus, frame, "Object", "StateChanged", "iconified", minimized ? 1 : 0, 0);
    emit(bus, frame, "Object", "StateChanged", "showing", minimized ? 0 : 1, 0);
    emit(bus, frame, "Window", minimized ? "Minimize" : "Restore", "", 0, 0);
}

void message_box_shown(bool shown)
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node box{Kind::box};
    application_child_changed(bus, box, shown);
    emit(bus, box, "Window", shown ? "Create" : "Destroy", "", 0, 0);
    if (shown) {
        emit(bus, box, "Window", "Activate", "", 0, 0);
        emit(bus, Node{Kind::box_button, user::open_message_box()->view->focused}, "Object", "StateChanged", "focused", 1, 0);
    }
}

void window_destroyed()
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr) return;
    const Node frame{Kind::frame};
    emit(bus, Node{}, "Object", "ChildrenChanged", "remove", 0, 0, &frame);
    emit(bus, frame, "Window", "Destroy", "", 0, 0);
}

}  // namespace win32::a11y
