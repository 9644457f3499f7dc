#include "win32/a11y/keys.h"

#include <cstring>

#include "win32/a11y/bridge.h"

namespace win32::a11y {
namespace {

constexpr const char* kController = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kControllerInterface = "org.a11y.atspi.DeviceEventController";
// How long a key waits for the listeners: long enough for a screen reader on a busy desktop,
// short enough that typing never feels held.
constexpr std::uint64_t kKeyWaitUs = 250'000;
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

int listener_count = 0;
// One question at a time: news that come meanwhile ask once more when it is answered.
bool asking = false;
bool ask_again = false;

void ask_for_listeners(Connection& bus);

void on_listeners(Connection& bus, const wire::Message& reply)
{
    asking = false;
    if (!reply.is_error()) {
        wire::Reader r = reply.reader();
        std::string_view element;
        int count = 0;
        if (r.peek() == 'a' && r.open_array(element)) {
            while (r.next_element() && r.skip()) ++count;
        }
        listener_count = count;
    }
    if (ask_again) ask_for_listeners(bus);
}

void ask_for_listeners(Connection& bus)
{
    if (asking) {
        ask_again = true;
        return;
    }
    ask_again = false;
    asking = bus.call(wire::method_call(kRegistry, kController, kControllerInterface, "GetKeystrokeListeners"),
                      [&bus](const wire::Message& reply) { on_listeners(bus, reply); }, kCallTimeoutUs) != 0;
}

}  // namespace

void watch_key_listeners(Connection& bus)
{
    listener_count = 0;
    asking = false;
    ask_again = false;
    SignalRule rule;
    rule.interface = "org.a11y.atspi.DeviceEventListener";
    rule.bus_sender = kRegistry;
    bus.add_rule(rule, [&bus](const wire::Message& m) {
        if (m.member.find("ListenerRegistered") == std::string::npos && m.member.find("ListenerDeregistered") == std::string::npos) {
            return;
        }
        // Only the registry's own news count: any peer may send a signal to us directly.
        if (m.sender.empty() || m.sender != registry_owner()) return;
        ask_for_listeners(bus);
    });
}

void count_key_listeners(Connection& bus)
{
    listener_count = 0;
    ask_for_listeners(bus);
}

KeyOffer offer_for(const host::Event& key)
{
    KeyOffer offer;
    offer.pressed = key.kind == host::EventKind::key_down;
    offer.keysym = key.keysym;
    offer.keycode = key.keycode;
    offer.modifiers = key.modifiers;
    // The text a key types, or, for one that types none, its name: what toolkits tell.
    offer.is_text = !key.text.empty();
    offer.text = offer.is_text ? key.text : key.key_name;
    return offer;
}

bool listens_for_keys() { return listener_count > 0 && bus_if_registered() != nullptr; }

void offer_key(const KeyOffer& key, std::function<void(bool)> answered)
{
    Connection* bus = bus_if_registered();
    if (bus == nullptr || listener_count == 0) {
        answered(false);
        return;
    }
    // The device event: type (0 pressed, 1 released), keysym, keycode, modifiers, time, text,
    // whether it is text. The registry reads keycode and modifiers as 16-bit numbers, whatever
    // its introspection says (it refuses the 32-bit form as invalid arguments).
    wire::Message call = wire::method_call(kRegistry, kController, kControllerInterface, "NotifyListenersSync");
    wire::Writer w;
    w.open_struct();
    w.uint32(key.pressed ? 0u : 1u);
    w.int32(static_cast<std::int32_t>(key.keysym));
    w.int16(static_cast<std::int16_t>(key.keycode));
    w.int16(static_cast<std::int16_t>(key.modifiers & 0xFFFFu));
    w.int32(static_cast<std::int32_t>(monotonic_us() / 1000u));
    w.string(key.text);
    w.boolean(key.is_text);
    w.close_struct();
    call.set_body(std::move(w));
    auto on_answer = [answered](const wire::Message& reply) {
        // An error, the wait running out among them, leaves the key to the program.
        wire::Reader r = reply.reader();
        bool taken = false;
        if (reply.is_error() || !r.boolean(taken)) taken = false;
        answered(taken);
    };
    if (bus->call(std::move(call), on_answer, kKeyWaitUs) == 0) answered(false);
}

}  // namespace win32::a11y
