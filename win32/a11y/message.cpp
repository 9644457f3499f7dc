/*
 * Turns messages into D-Bus wire bytes and back, keeping no state between calls. The builders fill
 * in a Message without a serial; encode is given one, writes the header and appends the finished
 * body. On the way in, message_size tells from the first 16 bytes how long a message is, so a
 * stream can be cut into messages, and decode then takes exactly one such piece.
 */
#include "win32/a11y/message.h"

namespace win32::a11y::wire {
namespace {

constexpr std::int64_t kMaxMessage = 1 << 27;

// The body's and the header fields' lengths, from the fixed part of a header; false when it is
// not one this reads: another byte order mark, protocol version, or lengths past D-Bus's limits.
bool lengths(std::string_view bytes, std::uint32_t& body, std::uint32_t& fields)
{
    // The caller must have 16 bytes at hand: the order mark is byte 0 and the version byte 3.
    const char order = bytes[0];
    if ((order != 'l' && order != 'B') || bytes[3] != 1) return false;
    std::uint8_t skipped = 0;
    std::uint32_t serial = 0;
    // The last "u" is really the length that opens the field array; reading it as a plain number
    // needs none of the fields to have arrived.
    Reader r(bytes.substr(0, 16), "yyyyuuu", order == 'B');
    const bool read = r.byte(skipped) && r.byte(skipped) && r.byte(skipped) && r.byte(skipped) && r.uint32(body) &&
                      r.uint32(serial) && r.uint32(fields);
    return read && fields <= kMaxArrayBytes && body <= kMaxMessage;
}

}  // namespace


Message method_call(std::string_view destination, std::string_view path, std::string_view interface,
                    std::string_view member)
{
    Message m;
    m.type = Type::method_call;
    m.destination = destination;
    m.path = path;
    m.interface = interface;
    m.member = member;
    return m;
}

Message signal(std::string_view path, std::string_view interface, std::string_view member)
{
    Message m;
    m.type = Type::signal;
    m.path = path;
    m.interface = interface;
    m.member = member;
    return m;
}

Message method_return(const Message& call)
{
    Message m;
    m.type = Type::method_return;
    // Copying the serial is what lets the caller match the answer to its call. decode refuses
    // serial 0, so a decoded call yields a reply whose serial encode writes out.
    m.reply_serial = call.serial;
    m.destination = call.sender;
    return m;
}

Message error(const Message& call, std::string_view name, std::string_view text)
{
    Message m;
    m.type = Type::error;
    m.reply_serial = call.serial;
    m.destination = call.sender;
    m.error_name = name;
    Writer w;
    w.string(text);
    m.set_body(std::move(w));
    return m;
}

std::string encode(const Message& m, std::uint32_t serial)
{
    // The header is written in the host's byte order, and m.body is appended as it stands, so it
    // must be in that order too.
    Writer w;
    w.byte(std::endian::native == std::endian::big ? 'B' : 'l');
    w.byte(static_cast<std::uint8_t>(m.type));
    w.byte(m.flags);
    w.byte(1);
    w.uint32(static_cast<std::uint32_t>(m.body.size()));
    w.uint32(serial);
    const std::size_t fields = w.open_array("(yv)");
    auto field = [&](std::uint8_t code, const char* type, const std::string& value) {
        // An empty string means the field is absent, so a signal built without a destination
        // carries none.
        if (value.empty()) return;
        w.open_struct();
        w.byte(code);
        w.open_variant(type);
        if (*type == 'o') w.object_path(value);
        if (*type == 's') w.string(value);
        if (*type == 'g') w.signature_value(value);
        w.close_variant();
        w.close_struct();
    };
    field(1, "o", m.path);
    field(2, "s", m.interface);
    field(3, "s", m.member);
    field(4, "s", m.error_name);
    if (m.reply_serial != 0) {
        w.open_struct();
        w.byte(5);
        w.open_variant("u");
        w.uint32(m.reply_serial);
        w.close_variant();
        w.close_struct();
    }
    // Field 7, the sender, is not written: the bus fills it in.
    field(6, "s", m.destination);
    field(8, "g", m.signature);
    w.close_array(fields);
    std::string bytes = w.take_bytes();
    // The body starts on a multiple of 8, even when it is empty. A header of 61 bytes gets 3
    // zeros; one of 64 gets none, thanks to the outer % 8.
    bytes.append((8 - bytes.size() % 8) % 8, '\0');
    bytes += m.body;
    return bytes;
}

// Returns 0 while fewer than 16 bytes are there, -1 for a header that can't be accepted, else the
// whole size, which may exceed what has arrived.
std::int64_t message_size(std::string_view bytes)
{
    std::uint32_t body = 0;
    std::uint32_t fields = 0;
    if (bytes.size() < 16) return 0;
    if (!lengths(bytes, body, fields)) return -1;
    // Only the header is rounded up: with 45 bytes of fields and a body of 10, 16 + 45 = 61
    // becomes 64 and the total is 74. Each length may pass its own limit and the sum still be too
    // large, hence the second check.
    const std::int64_t total = (16 + static_cast<std::int64_t>(fields) + 7) / 8 * 8 + body;
    return total > kMaxMessage ? -1 : total;
}

Decoded decode(std::string_view bytes, Message& m)
{
    if (message_size(bytes) != static_cast<std::int64_t>(bytes.size())) return Decoded::invalid;
    m = Message{};
    m.big_endian = bytes[0] == 'B';
    std::uint32_t body_size = 0;
    std::uint8_t order = 0, type = 0, version = 0;
    Reader r(bytes, "yyyyuua(yv)", m.big_endian);
    std::string_view element;
    if (!r.byte(order) || !r.byte(type) || !r.byte(m.flags) || !r.byte(version) || !r.uint32(body_size) ||
        !r.uint32(m.serial) || m.serial == 0 || type == 0 || !r.open_array(element)) {
        return Decoded::invalid;
    }
    bool has_path = false;
    bool has_reply_serial = false;
    std::uint32_t unix_fds = 0;
    unsigned seen = 0;  // the known fields met, one bit each: none may come twice
    while (r.next_element()) {
        std::uint8_t code = 0;
        std::string_view contents;
        if (!r.open_struct() || !r.byte(code) || !r.open_variant(contents)) return Decoded::invalid;
        if (code == 0) return Decoded::invalid;
        // Codes above 9 are kept out of the mask, since a shift by up to 255 would exceed its
        // width.
        if (code <= 9) {
            if ((seen & (1u << code)) != 0) return Decoded::invalid;
            seen |= 1u << code;
        }
        std::string_view text;
        // A known field must have exactly its own type before its value is read; an unknown code
        // gives nullptr and may hold any type.
        const char* wanted = code == 1 ? "o" : code == 5 || code == 9 ? "u" : code == 8 ? "g" : code >= 2 && code <= 7 ? "s" : nullptr;
        if (wanted != nullptr && contents != wanted) return Decoded::invalid;
        bool valid = true;
        switch (code) {
        // The chained assignment also records that the field was there, for the checks by message
        // type further down.
        case 1: valid = has_path = r.string(text); m.path = text; break;
        case 2: valid = r.string(text) && valid_interface_name(text); m.interface = text; break;
        case 3: valid = r.string(text) && valid_member_name(text); m.member = text; break;
        case 4: valid = r.string(text) && valid_interface_name(text); m.error_name = text; break;
        case 5: valid = has_reply_serial = r.uint32(m.reply_serial) && m.reply_serial != 0; break;
        case 6: valid = r.string(text) && valid_bus_name(text); m.destination = text; break;
        case 7: valid = r.string(text) && valid_bus_name(text); m.sender = text; break;
        case 8: valid = r.string(text); m.signature = text; break;
        case 9: valid = r.uint32(unix_fds); break;
        default: valid = r.skip(); break;  // a field of a later version: passed over
        }
        // The first close ends the variant, the second the struct around it.
        if (!valid || !r.close() || !r.close()) return Decoded::invalid;
    }
    if (!r.close() || !r.ok()) return Decoded::invalid;
    // The fields fill their array exactly; what follows up to the body is padding.
    const std::size_t header = bytes.size() - body_size;
    std::uint32_t fields = 0;
    // Called again only for the length of the fields; message_size has already accepted these same
    // bytes, so the result needs no check.
    lengths(bytes, body_size, fields);
    for (std::size_t i = 16 + std::size_t{fields}; i < header; ++i) {
        if (bytes[i] != '\0') return Decoded::invalid;
    }
    // The local path and interface are the library's own: no peer may send them.
    if (m.path == "/org/freedesktop/DBus/Local" || m.interface == "org.freedesktop.DBus.Local") return Decoded::invalid;
    // No descriptor is ever received here: a message that says it carries some is not whole.
    if (unix_fds != 0) return Decoded::invalid;
    m.body = std::string(bytes.substr(header));
    // Required fields can be checked only now, as they may come in any order.
    switch (type) {
    case 1: m.type = Type::method_call; if (!has_path || m.member.empty()) return Decoded::invalid; break;
    case 2: m.type = Type::method_return; if (!has_reply_serial) return Decoded::invalid; break;
    case 3: m.type = Type::error; if (!has_reply_serial || m.error_name.empty()) return Decoded::invalid; break;
    case 4: m.type = Type::signal; if (!has_path || m.interface.empty() || m.member.empty()) return Decoded::invalid; break;
    default: m.type = Type::invalid; break;  // a type of a later version: passed over
    }
    // Walks the whole body once, so that malformed values are found before a handler reads them.
    // By now the header is complete in m, so bad_body, unlike invalid, still leaves the caller its
    // type, serial and sender.
    Reader body = m.reader();
    while (!body.at_end()) {
        if (!body.skip()) return Decoded::bad_body;
    }
    return body.consumed() ? Decoded::ok : Decoded::bad_body;
}

}  // namespace win32::a11y::wire
