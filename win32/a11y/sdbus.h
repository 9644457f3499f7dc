// The sd-bus calls the accessibility bridge makes, through a table filled from libsystemd
// when the bridge starts: a program without an accessibility bus never loads it.
#ifndef PLOTVANE_WIN32_A11Y_SDBUS_H
#define PLOTVANE_WIN32_A11Y_SDBUS_H

#include <systemd/sd-bus.h>

#define PLOTVANE_SDBUS_CALLS(CALL) \
    CALL(sd_bus_open_user) \
    CALL(sd_bus_new) \
    CALL(sd_bus_set_address) \
    CALL(sd_bus_set_bus_client) \
    CALL(sd_bus_set_trusted) \
    CALL(sd_bus_set_connected_signal) \
    CALL(sd_bus_start) \
    CALL(sd_bus_get_fd) \
    CALL(sd_bus_get_events) \
    CALL(sd_bus_get_timeout) \
    CALL(sd_bus_process) \
    CALL(sd_bus_close_unref) \
    CALL(sd_bus_get_unique_name) \
    CALL(sd_bus_message_new_method_call) \
    CALL(sd_bus_message_set_auto_start) \
    CALL(sd_bus_call_async) \
    CALL(sd_bus_message_unref) \
    CALL(sd_bus_message_read) \
    CALL(sd_bus_message_append) \
    CALL(sd_bus_message_open_container) \
    CALL(sd_bus_message_close_container) \
    CALL(sd_bus_message_is_method_error) \
    CALL(sd_bus_message_get_path) \
    CALL(sd_bus_message_new_method_return) \
    CALL(sd_bus_message_new_signal) \
    CALL(sd_bus_send) \
    CALL(sd_bus_reply_method_return) \
    CALL(sd_bus_add_match_async) \
    CALL(sd_bus_add_fallback_vtable) \
    CALL(sd_bus_add_object_vtable) \
    CALL(sd_bus_slot_unref) \
    CALL(sd_bus_message_get_member) \
    CALL(sd_bus_message_get_sender) \
    CALL(sd_bus_message_is_signal) \
    CALL(sd_bus_message_enter_container) \
    CALL(sd_bus_message_skip)

namespace win32::a11y {

struct SdBus {
#define PLOTVANE_CALL_MEMBER(name) decltype(&::name) name = nullptr;
    PLOTVANE_SDBUS_CALLS(PLOTVANE_CALL_MEMBER)
#undef PLOTVANE_CALL_MEMBER
};

// The table, loaded once; nullptr when libsystemd.so.0 cannot serve.
const SdBus* sdbus();

}  // namespace win32::a11y

#endif
