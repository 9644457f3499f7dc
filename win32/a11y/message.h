// D-Bus messages: their header's fields and their body, put together in this machine's byte
// order and taken apart in either; a message that is not valid is refused whole.
#ifndef PLOTVANE_WIN32_A11Y_MESSAGE_H
#define PLOTVANE_WIN32_A11Y_MESSAGE_H

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "win32/a11y/wire.h"

namespace win32::a11y::wire {

enum class Type : std::uint8_t { invalid = 0, method_call = 1, method_return = 2, error = 3, signal = 4 };
constexpr std::uint8_t kNoReplyExpected = 0x1;
constexpr std::uint8_t kNoAutoStart = 0x2;

struct Message {
    Type type = Type::invalid;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::uint32_t reply_serial = 0;
    std::string path, interface, member, error_name, destination, sender, signature;
    std::string body;
    bool big_endian = std::endian::native == std::endian::big;  // as written here; as sent, when read
    bool body_ok = true;  // false: a value could not be written, and the message is not sent

    Reader reader() const { return Reader(body, signature, big_endian); }
    void set_body(Writer&& w)
    {
        signature = w.signature();
        body_ok = w.ok();
        body = w.take_bytes();
    }
    bool is_error() const { return type == Type::error; }
};

Message method_call(std::string_view destination, std::string_view path, std::string_view interface,
                    std::string_view member);
Message signal(std::string_view path, std::string_view interface, std::string_view member);
Message method_return(const Message& call);
Message error(const Message& call, std::string_view name, std::string_view text);

// The whole message, header and body, in this machine's byte order (the body must be too).
std::string encode(const Message& m, std::uint32_t serial);

// How many bytes the message at the start of `bytes` takes: 0 when more are needed to tell,
// -1 when they cannot start a valid message.
std::int64_t message_size(std::string_view bytes);
// Takes apart one whole message of message_size() bytes: valid, valid but for its body (its
// header is in `m`: a call can still be answered), or not valid at all.
enum class Decoded { ok, bad_body, invalid };
Decoded decode(std::string_view bytes, Message& m);

}  // namespace win32::a11y::wire

#endif
