// The bridge's reading of D-Bus messages against libdbus's, the reference implementation
// (dbus_message_demarshal): over one message per rule of the D-Bus protocol, valid or not, and
// over 100,000 random damages of valid messages, the program accepts exactly what libdbus
// accepts (a buffer longer than the message it starts with is compared by that message).
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "win32/a11y/message.h"
#include "win32/a11y/wire.h"

namespace {

namespace wire = win32::a11y::wire;
using wire::Writer;

// The verdict the other reader is measured against. Demarshalling gives a message the caller owns,
// which must be released, or null with the error filled in.
bool libdbus_accepts(const std::string& bytes)
{
    DBusError error;
    // libdbus requires an error to be initialised before it is passed in. After that it can be
    // freed whether or not a failure was stored in it.
    dbus_error_init(&error);
    DBusMessage* m = dbus_message_demarshal(bytes.data(), static_cast<int>(bytes.size()), &error);
    const bool accepted = m != nullptr;
    if (m != nullptr) dbus_message_unref(m);
    dbus_error_free(&error);
    return accepted;
}

// The buffer as both read it: the message it starts with, where its lengths say one ends.
std::string whole_message(const std::string& bytes)
{
    // A size of 0 or less, or one past the end of the buffer, leaves the bytes as they are, for
    // both readers to judge. For a buffer of 100 bytes, a size of 80 keeps the first 80, and a
    // size of 120 keeps all 100.
    const std::int64_t size = wire::message_size(bytes);
    return size > 0 && size < static_cast<std::int64_t>(bytes.size()) ? bytes.substr(0, static_cast<std::size_t>(size)) : bytes;
}

// Two steps, both needed: the lengths in the header must account for exactly these bytes, and then
// the decoder must accept the contents. A message cut short is refused at the first step.
bool we_accept(const std::string& bytes)
{
    if (wire::message_size(bytes) != static_cast<std::int64_t>(bytes.size())) return false;
    wire::Message m;
    return wire::decode(bytes, m) == wire::Decoded::ok;
}

// One header field: its code, the type of its value, and a function that writes the value once
// build() has opened the variant for it.
struct Field {
    std::uint8_t code;
    std::string signature;
    std::function<void(Writer&)> value;
};

// A field whose value is text. The signature picks the writer: "o" an object path, "g" a
// signature, anything else a string. Both texts are captured by copy, because the arguments are
// often temporaries that are gone when build() calls the function.
Field text(std::uint8_t code, const std::string& signature, const std::string& value)
{
    return {code, signature, [signature, value](Writer& w) {
                if (signature == "o") w.object_path(value);
                else if (signature == "g") w.signature_value(value);
                else w.string(value);
            }};
}
Field number(std::uint8_t code, std::uint32_t value) { return {code, "u", [value](Writer& w) { w.uint32(value); }}; }

// A message of `type` with these header fields and this body, as bytes in this machine's order.
std::string build(std::uint8_t type, const std::vector<Field>& fields, const Writer& body)
{
    Writer h;
    // The first byte names the byte order of all that follows, so it must agree with the order in
    // which Writer stores numbers.
    h.byte(std::endian::native == std::endian::big ? 'B' : 'l');
    h.byte(type);
    // No flags, then protocol version 1.
    h.byte(0);
    h.byte(1);
    // The body's length without the padding before it, followed by the serial, which the protocol
    // does not allow to be 0.
    h.uint32(static_cast<std::uint32_t>(body.bytes().size()));
    h.uint32(1);
    // The array's length is known only after the fields are written, so the value returned here
    // has to be handed to close_array.
    const std::size_t array = h.open_array("(yv)");
    for (const Field& f : fields) {
        // Every field is a struct of a code and a variant, closed in the reverse of the order it
        // was opened.
        h.open_struct();
        h.byte(f.code);
        h.open_variant(f.signature);
        f.value(h);
        h.close_variant();
        h.close_struct();
    }
    h.close_array(array);
    std::string bytes = h.bytes();
    // The header is padded with zeros to a multiple of 8: 61 bytes become (61 + 7) / 8 * 8 = 64,
    // and 64 stay 64. The body can then be aligned on its own, counting from 0, and still be right
    // after being appended.
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    return bytes + body.bytes();
}

// A signal's usual header, with the body's signature.
std::vector<Field> signal_fields(const std::string& signature)
{
    // Path, interface and member. The signature field is added only when there is a body to
    // describe.
    std::vector<Field> f = {text(1, "o", "/org/example"), text(2, "s", "org.example.Iface"), text(3, "s", "Changed")};
    if (!signature.empty()) f.push_back(text(8, "g", signature));
    return f;
}

Writer no_body() { return Writer(); }

// No expected verdict is stored: libdbus supplies it, and `rule` only names the case when the two
// readers differ.
struct Case {
    const char* rule;
    std::string bytes;
};

std::vector<Case> corpus()
{
    std::vector<Case> cases;
    const auto add = [&](const char* rule, std::string bytes) { cases.push_back({rule, std::move(bytes)}); };
    // The values must follow the order of the signature "sib" given below.
    Writer body;
    body.string("Draw function");
    body.int32(7);
    body.boolean(true);
    add("a signal", build(4, signal_fields("sib"), body));
    // The member stands before the interface here, so the fields are not in the order of their
    // codes.
    add("a method call", build(1, {text(1, "o", "/o"), text(3, "s", "Ping"), text(2, "s", "org.freedesktop.DBus.Peer"),
                                   text(6, "s", ":1.2")}, no_body()));
    add("a method return", build(2, {number(5, 3), text(6, "s", ":1.9")}, no_body()));
    add("an error", build(3, {number(5, 3), text(4, "s", "org.example.Error.Failed")}, no_body()));
    add("a type of a later version", build(9, {}, no_body()));
    add("type 0", build(0, {}, no_body()));
    add("a call without a path", build(1, {text(3, "s", "Ping")}, no_body()));
    add("a call without a member", build(1, {text(1, "o", "/o")}, no_body()));
    add("a signal without an interface", build(4, {text(1, "o", "/o"), text(3, "s", "M")}, no_body()));
    add("a return without a reply serial", build(2, {}, no_body()));
    add("an error without a name", build(3, {number(5, 3)}, no_body()));
    add("reply serial 0", build(2, {number(5, 0)}, no_body()));
    // The same value as in the case before, but in a message that does not need a reply serial.
    add("reply serial 0 in a call", build(1, {text(1, "o", "/o"), text(3, "s", "M"), number(5, 0)}, no_body()));
    // The lambda adds one field to a fresh copy of the usual header, so the case differs from a
    // plain signal only in that field.
    add("field 0", build(4, [] { auto f = signal_fields(""); f.push_back(number(0, 1)); return f; }(), no_body()));
    add("a field twice", build(4, [] { auto f = signal_fields(""); f.push_back(text(3, "s", "Again")); return f; }(), no_body()));
    add("a field of a later version", build(4, [] { auto f = signal_fields(""); f.push_back(number(12, 1)); return f; }(), no_body()));
    add("UNIX_FDS 0", build(4, [] { auto f = signal_fields(""); f.push_back(number(9, 0)); return f; }(), no_body()));
    // The message is handed over as bytes alone, so the one descriptor it announces cannot come
    // with it.
    add("UNIX_FDS 1 with no descriptor", build(4, [] { auto f = signal_fields(""); f.push_back(number(9, 1)); return f; }(), no_body()));
    add("the local path", build(4, {text(1, "o", "/org/freedesktop/DBus/Local"), text(2, "s", "a.b"), text(3, "s", "M")}, no_body()));
    add("the local interface", build(4, {text(1, "o", "/o"), text(2, "s", "org.freedesktop.DBus.Local"), text(3, "s", "M")}, no_body()));
    add("an interface of one element", build(4, {text(1, "o", "/o"), text(2, "s", "iface"), text(3, "s", "M")}, no_body()));
    add("an interface with an empty element", build(4, {text(1, "o", "/o"), text(2, "s", "a..b"), text(3, "s", "M")}, no_body()));
    add("an interface element with a digit first", build(4, {text(1, "o", "/o"), text(2, "s", "a.1b"), text(3, "s", "M")}, no_body()));
    add("a member with a dot", build(4, {text(1, "o", "/o"), text(2, "s", "a.b"), text(3, "s", "M.x")}, no_body()));
    add("a member with a digit first", build(4, {text(1, "o", "/o"), text(2, "s", "a.b"), text(3, "s", "1M")}, no_body()));
    add("a unique destination", build(4, [] { auto f = signal_fields(""); f.push_back(text(6, "s", ":1.42")); return f; }(), no_body()));
    add("a well-known destination with a hyphen",
        build(4, [] { auto f = signal_fields(""); f.push_back(text(6, "s", "org.a-b.C")); return f; }(), no_body()));
    add("a destination of one element", build(4, [] { auto f = signal_fields(""); f.push_back(text(6, "s", "org")); return f; }(), no_body()));
    add("a sender with a digit first", build(4, [] { auto f = signal_fields(""); f.push_back(text(7, "s", "org.1x")); return f; }(), no_body()));
    add("an error name of one element", build(3, {number(5, 3), text(4, "s", "Failed")}, no_body()));
    // Nesting: 32 of each kind of container, 64 in all.
    {
        // 16 dict entries in 17 structs: within every limit (dict entries are not structs).
        std::string sig;
        // With one of each, the pieces would give "a{s(y)}": the openings from outside in, one
        // byte at the centre, then the closings in reverse.
        for (int i = 0; i < 16; ++i) sig += "a{s";
        for (int i = 0; i < 17; ++i) sig += "(";
        sig += "y";
        for (int i = 0; i < 17; ++i) sig += ")";
        for (int i = 0; i < 16; ++i) sig += "}";
        Writer w;
        // The array is opened with the signature after its leading "a" and closed at once. An
        // empty array is enough, since the nesting under test is in the signature.
        w.close_array(w.open_array(sig.substr(1)));
        add("16 dict entries in 17 structs", build(4, signal_fields(sig), w));
    }
    // For n = 2 the signature is "aay" and the elements are "ay". The array is empty here too.
    const auto nested_arrays = [&](int n) {
        std::string sig(static_cast<std::size_t>(n), 'a');
        sig += "y";
        Writer w;
        w.close_array(w.open_array(sig.substr(1)));
        return build(4, signal_fields(sig), w);
    };
    // Each limit is tried at its last allowed depth and one past it, so a reader that is off by
    // one differs in one of the two.
    add("32 nested arrays", nested_arrays(32));
    add("33 nested arrays", nested_arrays(33));
    // For n = 2 the signature is "((y))". A struct cannot be empty, so unlike the arrays the body
    // holds a real byte.
    const auto nested_structs = [&](int n) {
        std::string sig = std::string(static_cast<std::size_t>(n), '(') + "y" + std::string(static_cast<std::size_t>(n), ')');
        Writer w;
        for (int i = 0; i < n; ++i) w.open_struct();
        w.byte(1);
        for (int i = 0; i < n; ++i) w.close_struct();
        return build(4, signal_fields(sig), w);
    };
    add("32 nested structs", nested_structs(32));
    add("33 nested structs", nested_structs(33));
    // For n = 3 the variants hold "v", "v" and "y". The message's signature is a single "v"
    // whatever the depth, so a reader finds the nesting only while it reads the values.
    const auto nested_variants = [&](int n) {
        Writer w;
        for (int i = 0; i < n; ++i) w.open_variant(i + 1 < n ? "v" : "y");
        w.byte(1);
        for (int i = 0; i < n; ++i) w.close_variant();
        return build(4, signal_fields("v"), w);
    };
    add("64 nested variants", nested_variants(64));
    add("65 nested variants", nested_variants(65));
    {
        // Values inside arrays are read too: a boolean 2, a string that is not UTF-8.
        Writer w;
        const std::size_t a = w.open_array("b");
        w.boolean(true);
        w.boolean(false);
        w.close_array(a);
        std::string bytes = build(4, signal_fields("ab"), w);
        // The undamaged message goes in first, which shows that the next case differs only in the
        // changed byte.
        add("an array of booleans", bytes);
        // A boolean takes four bytes, so this is the first byte of the last one; on a
        // little-endian machine its value becomes 2, where only 0 and 1 are allowed.
        bytes[bytes.size() - 4] = 2;
        add("a boolean 2 in an array", bytes);
        Writer s;
        const std::size_t b = s.open_array("s");
        s.string("ab");
        s.close_array(b);
        std::string strings = build(4, signal_fields("as"), s);
        // The message ends in 'a', 'b' and a zero byte, so the third from the end is the 'a'. The
        // byte 0xFF occurs nowhere in UTF-8.
        strings[strings.size() - 3] = static_cast<char>(0xFF);
        add("a string in an array that is not UTF-8", strings);
    }
    return cases;
}

TEST(DbusReference, EachRuleAsLibdbusReadsIt)
{
    for (const Case& c : corpus()) {
        // Both readers get the same cut bytes, so they are never compared over a different length.
        const std::string bytes = whole_message(c.bytes);
        EXPECT_EQ(we_accept(bytes), libdbus_accepts(bytes)) << c.rule;
    }
}

TEST(DbusReference, RandomDamagesAsLibdbusReadsThem)
{
    std::vector<std::string> valid;
    for (const Case& c : corpus()) {
        // Only accepted messages are damaged. One that is already refused would nearly always stay
        // refused and test little.
        if (libdbus_accepts(c.bytes)) valid.push_back(c.bytes);
    }
    ASSERT_FALSE(valid.empty());
    // The seed is fixed, and the numbers are used through % instead of a library distribution, so
    // the same damages come in each run and a difference can be found again.
    std::mt19937 random(20270102);
    int differ = 0;
    std::string first_difference;
    for (int round = 0; round < 100'000; ++round) {
        std::string bytes = valid[random() % valid.size()];
        // One to four bytes; the same position may be hit twice.
        const int damages = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damages; ++d) {
            const std::size_t at = random() % bytes.size();
            // Small numbers, the bytes that make a valid message, and any byte at all.
            switch (random() % 3) {
            case 0: bytes[at] = static_cast<char>(random() % 8); break;
            // The literal has exactly 20 characters, so % 20 reaches each of them and not the
            // terminating zero.
            case 1: bytes[at] = "lBaysuvo(){}gib.:/_-"[random() % 20]; break;
            default: bytes[at] = static_cast<char>(random() % 256); break;
            }
        }
        // Cut again after the damage, as a changed length can make the message end earlier than
        // its buffer.
        bytes = whole_message(bytes);
        if (we_accept(bytes) != libdbus_accepts(bytes)) {
            // Every difference is counted, but only the first is written out, so the failure text
            // stays readable.
            if (differ++ == 0) {
                for (const char c : bytes) {
                    // As a plain char a byte from 0x80 up could be negative, and the shift would
                    // then give an index before the digits. 0x6C gives "6" and then "c".
                    const auto b = static_cast<unsigned char>(c);
                    first_difference += "0123456789abcdef"[b >> 4];
                    first_difference += "0123456789abcdef"[b & 15];
                }
                // The two verdicts are known to differ here, so asking one reader again is enough
                // to tell which of them accepted the message.
                first_difference += we_accept(bytes) ? " (accepted here only)" : " (accepted by libdbus only)";
            }
        }
    }
    EXPECT_EQ(differ, 0) << "the first: " << first_difference;
}

}  // namespace
