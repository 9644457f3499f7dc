#include "win32/a11y/keys.h"

#include <poll.h>

#include <cstring>
#include <memory>
#include <vector>

#include "win32/a11y/bridge.h"

namespace win32::a11y {
namespace {

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kController = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kControllerInterface = "org.a11y.atspi.DeviceEventController";
// How long a key waits for the listeners: long enough for a screen reader on a busy desktop,
// short enough that typing never feels held.
constexpr std::uint64_t kKeyWaitUs = 250'000;

int listener_count = 0;

int on_listeners(sd_bus_message* reply, void*, sd_bus_error*)
{
    const SdBus& sd = *bridge_calls();
    if (sd.sd_bus_message_is_method_error(reply, nullptr)) return 0;
    int count = 0;
    if (sd.sd_bus_message_enter_container(reply, 'a', "(souua(iisi)u(bbb))") > 0) {
        while (sd.sd_bus_message_skip(reply, "(souua(iisi)u(bbb))") > 0) ++count;
    }
    listener_count = count;
    return 0;
}

void ask_for_listeners(sd_bus* bus)
{
    const SdBus& sd = *bridge_calls();
    sd_bus_message* call = nullptr;
    if (sd.sd_bus_message_new_method_call(bus, &call, kRegistry, kController, kControllerInterface, "GetKeystrokeListeners") >= 0) {
        sd.sd_bus_call_async(bus, nullptr, call, on_listeners, nullptr, 5'000'000);
    }
    sd.sd_bus_message_unref(call);
}

int on_listener_change(sd_bus_message* m, void* bus, sd_bus_error*)
{
    const char* member = bridge_calls()->sd_bus_message_get_member(m);
    if (member != nullptr && std::strstr(member, "ListenerRegistered") == nullptr &&
        std::strstr(member, "ListenerDeregistered") == nullptr) {
        return 0;
    }
    ask_for_listeners(static_cast<sd_bus*>(bus));
    return 0;
}

struct Pending {
    std::function<void(bool)> answered;
};

int on_answer(sd_bus_message* reply, void* data, sd_bus_error*)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    const SdBus& sd = *bridge_calls();
    int taken = 0;
    // An error, the wait running out among them, leaves the key to the program.
    if (!sd.sd_bus_message_is_method_error(reply, nullptr) && sd.sd_bus_message_read(reply, "b", &taken) < 0) taken = 0;
    pending->answered(taken != 0);
    return 0;
}

}  // namespace

void watch_key_listeners(sd_bus* bus)
{
    listener_count = 0;
    bridge_calls()->sd_bus_add_match_async(bus, nullptr, "type='signal',interface='org.a11y.atspi.DeviceEventListener'",
                                           on_listener_change, nullptr, bus);
}

void count_key_listeners(sd_bus* bus)
{
    listener_count = 0;
    ask_for_listeners(bus);
}

bool listens_for_keys() { return listener_count > 0 && bus_if_registered() != nullptr; }

void offer_key(const KeyOffer& key, std::function<void(bool)> answered)
{
    sd_bus* bus = bus_if_registered();
    if (bus == nullptr || listener_count == 0) {
        answered(false);
        return;
    }
    const SdBus& sd = *bridge_calls();
    sd_bus_message* call = nullptr;
    // The device event: type (0 pressed, 1 released), keysym, keycode, modifiers, time, text,
    // whether it is text. The registry reads keycode and modifiers as 16-bit numbers, whatever
    // its introspection says (it refuses the 32-bit form as invalid arguments).
    const auto time_ms = static_cast<std::int32_t>(monotonic_us() / 1000u);
    int r = sd.sd_bus_message_new_method_call(bus, &call, kRegistry, kController, kControllerInterface, "NotifyListenersSync");
    if (r >= 0) {
        r = sd.sd_bus_message_append(call, "(uinnisb)", key.pressed ? 0u : 1u, static_cast<std::int32_t>(key.keysym),
                                     static_cast<std::int16_t>(key.keycode), static_cast<std::int16_t>(key.modifiers & 0xFFFFu),
                                     time_ms, key.text.c_str(), key.is_text ? 1 : 0);
    }
    auto* pending = new Pending{std::move(answered)};
    if (r >= 0) r = sd.sd_bus_call_async(bus, nullptr, call, on_answer, pending, kKeyWaitUs);
    sd.sd_bus_message_unref(call);
    if (r < 0) {
        std::unique_ptr<Pending> failed(pending);
        failed->answered(false);
    }
}

bool key_taken(const KeyOffer& key)
{
    if (!listens_for_keys()) return false;
    bool done = false;
    bool taken = false;
    offer_key(key, [&](bool t) {
        done = true;
        taken = t;
    });
    // The call's own timeout ends the wait: sd-bus answers it with an error then.
    while (!done && bus_if_registered() != nullptr) {
        std::vector<pollfd> fds;
        int timeout_ms = -1;
        add_waits(fds, timeout_ms);
        if (fds.empty()) break;
        ::poll(fds.data(), fds.size(), timeout_ms);
        dispatch();
    }
    return taken;
}

}  // namespace win32::a11y
