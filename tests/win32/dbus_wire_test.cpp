// D-Bus messages as bytes: values written read back the same, a message in the other byte order
// reads as it should, and bytes that are not a valid message are refused without reading past
// them (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "win32/a11y/message.h"
#include "win32/a11y/wire.h"

namespace {

using win32::a11y::wire::Message;
using win32::a11y::wire::Reader;
using win32::a11y::wire::Writer;
namespace wire = win32::a11y::wire;

// The order of the values forces padding: after the byte at offset 0 the boolean starts at 4, the
// 16-bit values at 8 and 10, the int32 at 12, the uint32 at 16, and the int64 skips 20 to 23 to
// start at 24. The reads below must follow the same order, because the reader checks each value
// against the signature.
TEST(DbusWire, ValuesWrittenReadBackTheSameInEveryAlignment)
{
    Writer w;
    w.byte(0xAB);
    w.boolean(true);
    w.int16(-2);
    w.uint16(0xFFFE);
    w.int32(-70000);
    w.uint32(0xDEADBEEF);
    w.int64(-(std::int64_t{1} << 40));
    w.uint64(~std::uint64_t{0});
    w.float64(0.1);
    w.string("Draw function");
    w.object_path("/org/a11y/atspi/accessible/root");
    w.signature_value("a(so)");
    w.reference(":1.7", "/x");
    // What open_array returns has to go back to the close_array of the same array; the nested
    // arrays further down depend on this pairing.
    const std::size_t refs = w.open_array("(so)");
    w.reference(":1.7", "/a");
    w.reference(":1.8", "/b");
    w.close_array(refs);
    const std::size_t dict = w.open_array("{sv}");
    w.open_dict_entry();
    w.string("id");
    w.open_variant("i");
    w.int32(42);
    w.close_variant();
    w.close_dict_entry();
    w.close_array(dict);
    w.open_variant("as");
    // An array without elements inside a variant: it still has to be opened and closed on reading.
    w.close_array(w.open_array("s"));
    w.close_variant();
    // Asked before the body is moved into the message, because w holds nothing dependable after
    // that.
    ASSERT_TRUE(w.ok());
    // What a container holds adds nothing outside it: the "i" and "as" given to the two variants
    // show up here only as v.
    EXPECT_EQ(w.signature(), "ybnqiuxtdsog(so)a(so)a{sv}v");

    Message m = wire::signal("/p", "org.example.I", "Member");
    m.set_body(std::move(w));
    const std::string bytes = wire::encode(m, 9);
    ASSERT_EQ(wire::message_size(bytes), static_cast<std::int64_t>(bytes.size()));
    Message back;
    ASSERT_EQ(wire::decode(bytes, back), wire::Decoded::ok);
    EXPECT_EQ(back.type, wire::Type::signal);
    EXPECT_EQ(back.serial, 9u);
    EXPECT_EQ(back.path, "/p");
    EXPECT_EQ(back.interface, "org.example.I");
    EXPECT_EQ(back.member, "Member");
    EXPECT_EQ(back.signature, m.signature);

    Reader r = back.reader();
    std::uint8_t y = 0;
    bool b = false;
    std::int16_t n = 0;
    std::uint16_t q = 0;
    std::int32_t i = 0;
    std::uint32_t u = 0;
    std::int64_t x = 0;
    std::uint64_t t = 0;
    double d = 0;
    std::string_view s, o, g, name, path, element, contents;
    // string() reads the types s, o and g alike. The chain stops at the first read that fails, so
    // the message points at the reads and not at values left at their initial 0.
    ASSERT_TRUE(r.byte(y) && r.boolean(b) && r.int16(n) && r.uint16(q) && r.int32(i) && r.uint32(u) && r.int64(x) &&
                r.uint64(t) && r.float64(d) && r.string(s) && r.string(o) && r.string(g));
    EXPECT_EQ(y, 0xAB);
    EXPECT_TRUE(b);
    EXPECT_EQ(n, -2);
    EXPECT_EQ(q, 0xFFFE);
    EXPECT_EQ(i, -70000);
    EXPECT_EQ(u, 0xDEADBEEF);
    EXPECT_EQ(x, -(std::int64_t{1} << 40));
    EXPECT_EQ(t, ~std::uint64_t{0});
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(s, "Draw function");
    EXPECT_EQ(o, "/org/a11y/atspi/accessible/root");
    EXPECT_EQ(g, "a(so)");
    ASSERT_TRUE(r.open_struct() && r.string(name) && r.string(path) && r.close());
    EXPECT_EQ(name, ":1.7");
    ASSERT_TRUE(r.open_array(element));
    EXPECT_EQ(element, "(so)");
    std::vector<std::string> paths;
    // next_element answers false once the elements are used up, and only then is the array closed.
    while (r.next_element()) {
        ASSERT_TRUE(r.open_struct() && r.string(name) && r.string(path) && r.close());
        // The next turn overwrites the view, so the path is copied into a string of its own.
        paths.emplace_back(path);
    }
    ASSERT_TRUE(r.close());
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));
    ASSERT_TRUE(r.open_array(element) && r.next_element() && r.open_dict_entry() && r.string(s) && r.open_variant(contents));
    EXPECT_EQ(contents, "i");
    // close() leaves whatever container is innermost: first the variant, then the dict entry. The
    // array itself stays open until next_element has said that there is no second entry.
    ASSERT_TRUE(r.int32(i) && r.close() && r.close());
    EXPECT_FALSE(r.next_element());
    ASSERT_TRUE(r.close());
    EXPECT_EQ(i, 42);
    ASSERT_TRUE(r.open_variant(contents) && r.open_array(element));
    EXPECT_EQ(contents, "as");
    EXPECT_FALSE(r.next_element());
    ASSERT_TRUE(r.close() && r.close());
    // True only when nothing is left over, so a value written but not read would show here.
    EXPECT_TRUE(r.consumed());
}

TEST(DbusWire, AnEmptyArrayOfStructsIsStillPaddedToItsElements)
{
    Writer w;
    w.byte(1);
    w.close_array(w.open_array("(so)"));
    w.int32(7);
    // y, three bytes of padding, the length 0, padding to 8 for the elements that are not
    // there, then the int32.
    EXPECT_EQ(w.bytes().size(), 12u);
    // The writer uses the machine's own byte order, so the reader has to be told whether that is
    // big-endian; otherwise the array length and the int32 would be read with their bytes swapped.
    Reader r(w.bytes(), w.signature(), std::endian::native == std::endian::big);
    std::uint8_t y = 0;
    std::string_view element;
    std::int32_t i = 0;
    ASSERT_TRUE(r.byte(y) && r.open_array(element));
    EXPECT_FALSE(r.next_element());
    // An array without elements is closed like any other, and the reader then stands at the int32.
    ASSERT_TRUE(r.close() && r.int32(i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(r.consumed());
}

// A signal from a big-endian peer, written out by hand: path "/a", interface "b.c", member "D",
// signature "u", serial 7, and the body 0x01020304.
std::string big_endian_signal()
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes, where a plain literal would end at the first one. The
    // strings are split before "b.c" and "D" because both begin with a hex digit: "\x03b" would be
    // one byte, 0x3B, and not a 3 followed by a b.
    return "B\x04\x00\x01"s "\x00\x00\x00\x04"s "\x00\x00\x00\x07"s "\x00\x00\x00\x37"s  // 55 bytes of fields
           "\x01\x01o\x00"s "\x00\x00\x00\x02/a\x00"s "\x00\x00\x00\x00\x00"s
           "\x02\x01s\x00"s "\x00\x00\x00\x03" "b.c\x00"s "\x00\x00\x00\x00"s
           "\x03\x01s\x00"s "\x00\x00\x00\x01" "D\x00"s "\x00\x00\x00\x00\x00\x00"s
           "\x08\x01g\x00"s "\x01u\x00"s "\x00"s
           "\x01\x02\x03\x04"s;
}

TEST(DbusWire, AMessageInTheOtherByteOrderReadsTheSame)
{
    const std::string bytes = big_endian_signal();
    // 16 bytes of fixed header, 55 of fields, 1 of padding up to 72, and 4 of body.
    ASSERT_EQ(bytes.size(), 76u);
    ASSERT_EQ(wire::message_size(bytes), 76);
    Message m;
    ASSERT_EQ(wire::decode(bytes, m), wire::Decoded::ok);
    EXPECT_TRUE(m.big_endian);
    EXPECT_EQ(m.type, wire::Type::signal);
    EXPECT_EQ(m.serial, 7u);
    EXPECT_EQ(m.path, "/a");
    EXPECT_EQ(m.interface, "b.c");
    EXPECT_EQ(m.member, "D");
    std::uint32_t u = 0;
    // reader() takes over the byte order decode found. Read in the opposite order the body would
    // come out as 0x04030201.
    Reader r = m.reader();
    ASSERT_TRUE(r.uint32(u));
    EXPECT_EQ(u, 0x01020304u);
}

TEST(DbusWire, BytesThatAreNoValidMessageAreRefused)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::string put;
    };
    using namespace std::string_literals;
    // Offsets into the 76 bytes: the path field starts at 16, with its type letter at 18, the last
    // byte of its length at 23, its text at 24, its NUL at 26 and its padding from 27. The body's
    // signature letter is at 69. A "t" there asks for 8 bytes where the body has 4.
    const Case cases[] = {
        {"an error without its name or reply serial", 1, "\x03"},
        {"serial 0", 8, "\x00\x00\x00\x00"s},
        {"a path that runs past the header", 23, "\x7f"},
        {"a path without its NUL", 26, "x"},
        {"a path that is no object path", 24, "x"},
        {"padding that is not zero", 27, "\x01"},
        {"a field whose variant holds another type", 18, "s"},
        {"a body signature that does not parse", 69, "("},
        {"a body shorter than its signature", 69, "t"},
    };
    for (const Case& c : cases) {
        std::string bytes = big_endian_signal();
        // As many bytes go out as come in, so the message stays 76 bytes long and the damage alone
        // decides.
        bytes.replace(c.at, c.put.size(), c.put);
        Message m;
        const std::int64_t size = wire::message_size(bytes);
        // Either step may refuse: message_size by giving another size, or decode. The size is
        // compared first, and decode runs only on a message that claims exactly these bytes.
        EXPECT_FALSE(size == static_cast<std::int64_t>(bytes.size()) && (wire::decode(bytes, m) == wire::Decoded::ok)) << c.what;
    }
    std::string bytes = big_endian_signal();
    // The signature field made a descriptor count, the fields one byte longer: valid in form,
    // but descriptors are never asked for.
    bytes.replace(64, 8, "\x09\x01u\x00\x00\x00\x00\x01"s);
    bytes[15] = 0x38;
    EXPECT_EQ(wire::message_size(bytes), 76);
    Message with_descriptors;
    EXPECT_NE(wire::decode(bytes, with_descriptors), wire::Decoded::ok) << "descriptors";
    bytes = big_endian_signal();
    // message_size has three kinds of answer: 0 while the 16 bytes that hold the lengths are not
    // all there, the full size once they are, and -1 for bytes that can never become a message.
    EXPECT_EQ(wire::message_size(bytes.substr(0, 15)), 0) << "too short to tell";
    EXPECT_GT(wire::message_size(bytes.substr(0, 40)), 40) << "a truncated message waits for the rest";
    Message m;
    EXPECT_NE(wire::decode(bytes.substr(0, 40), m), wire::Decoded::ok);
    bytes[0] = 'x';
    EXPECT_EQ(wire::message_size(bytes), -1) << "byte order";
    bytes = big_endian_signal();
    bytes[3] = 2;
    EXPECT_EQ(wire::message_size(bytes), -1) << "protocol version";
    bytes = big_endian_signal();
    // Big-endian 0x7F000000 is about 2.1 thousand million bytes; D-Bus stops at 2^27, which is
    // 134217728.
    bytes.replace(4, 4, "\x7f\x00\x00\x00"s);
    EXPECT_EQ(wire::message_size(bytes), -1) << "a body past the largest message";
}

TEST(DbusWire, ABodyIsReadOnlyAsItsSignatureAndBytesAllow)
{
    Writer w;
    w.uint32(2);
    const std::string two(w.bytes());
    bool b = false;
    Reader boolean(two, "b", std::endian::native == std::endian::big);
    EXPECT_FALSE(boolean.boolean(b)) << "a boolean is 0 or 1";
    std::int32_t i = 0;
    Reader other_type(two, "u", std::endian::native == std::endian::big);
    EXPECT_FALSE(other_type.int32(i)) << "an int32 where the signature says uint32";
    // A failed read leaves the reader failed, which is why each check in this test starts with a
    // new one.
    EXPECT_FALSE(other_type.ok());
    std::string_view element;
    Writer huge;
    // 2^27 is twice the 2^26 bytes an array may hold.
    huge.uint32(1u << 27);
    Reader too_long(huge.bytes(), "ai", std::endian::native == std::endian::big);
    EXPECT_FALSE(too_long.open_array(element)) << "an array longer than D-Bus allows";
    Writer past;
    // The length promises 8 bytes and 4 follow. open_array has to notice before an element is
    // read, and skip below has to notice as well.
    past.uint32(8);
    past.int32(1);
    Reader past_end(past.bytes(), "ai", std::endian::native == std::endian::big);
    EXPECT_FALSE(past_end.open_array(element)) << "an array longer than its bytes";
    Reader skipped(past.bytes(), "ai", std::endian::native == std::endian::big);
    EXPECT_FALSE(skipped.skip());
    Writer longest;
    // With one byte added for the closing NUL this length wraps to 0 in 32 bits, so a bounds check
    // computed that way would let it through.
    longest.uint32(0xFFFFFFFFu);
    longest.uint32(0);
    std::string_view text;
    Reader no_room(longest.bytes(), "s", std::endian::native == std::endian::big);
    EXPECT_FALSE(no_room.string(text)) << "a string as long as a length can say";
}

TEST(DbusWire, SignaturesAndPathsAreCheckedAsDBusDefinesThem)
{
    // 32 levels are the deepest allowed, for arrays and for structs; each pair of strings stands
    // on both sides of that limit.
    const std::string deep_arrays = std::string(32, 'a') + "i";
    const std::string deeper_arrays = std::string(33, 'a') + "i";
    const std::string deep_structs = std::string(32, '(') + "i" + std::string(32, ')');
    const std::string deeper_structs = std::string(33, '(') + "i" + std::string(33, ')');
    for (const std::string& valid : {std::string(""), std::string("i"), std::string("a{sv}"), std::string("(so)"),
                                     std::string("a(ua(so))"), std::string("a((so)(so)(so)iiassusau)"), deep_arrays, deep_structs}) {
        EXPECT_TRUE(wire::valid_signature(valid)) << valid;
    }
    // A dict entry lives only inside an array, has exactly two types, and its key must be a basic
    // type, so "a{vs}" fails while "a{sv}" passes. The last string is one over the 255 bytes a
    // signature may have.
    for (const std::string& invalid : {std::string("("), std::string(")"), std::string("()"), std::string("a"), std::string("{sv}"),
                                       std::string("a{vs}"), std::string("a{s}"), std::string("a{sss}"), std::string("z"),
                                       deeper_arrays, deeper_structs, std::string(256, 'i')}) {
        EXPECT_FALSE(wire::valid_signature(invalid)) << invalid;
    }
    // With true as second argument the signature must be exactly one complete type: the struct is
    // one, the two bare integers are two.
    EXPECT_TRUE(wire::valid_signature("(ii)", true));
    EXPECT_FALSE(wire::valid_signature("ii", true)) << "a variant holds one type";
    for (const char* valid : {"/", "/a", "/org/a11y/atspi/accessible/item/0", "/a_b/C9"}) EXPECT_TRUE(wire::valid_object_path(valid)) << valid;
    // Only the root path may end in a slash, and no element may be empty or hold anything but
    // letters, digits and underscores.
    for (const char* invalid : {"", "a", "/a/", "//", "/a//b", "/a-b", "/a.b"}) EXPECT_FALSE(wire::valid_object_path(invalid)) << invalid;
}

TEST(DbusWire, AStringThatIsNoUtf8MarksTheBodyUnsendable)
{
    using namespace std::string_literals;
    // Sequences of one, two, three and four bytes, and the empty string.
    for (const std::string& valid : {"plain"s, "caf\xC3\xA9"s, "\xE2\x82\xAC"s, "\xF0\x9F\x98\x80"s, ""s}) {
        Writer w;
        w.string(valid);
        EXPECT_TRUE(w.ok()) << valid;
    }
    // In turn: a lone Latin-1 byte, an embedded NUL (valid UTF-8, but not allowed in a D-Bus
    // string), an overlong slash, a surrogate, a value past U+10FFFF, a sequence cut short, and a
    // continuation byte without a start.
    for (const std::string& invalid : {"caf\xE9"s, "a\0b"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "\xE2\x82"s, "\x80"s}) {
        Writer w;
        w.string(invalid);
        // The first byte is printed as a number, since the text itself is not fit for the test's
        // output.
        EXPECT_FALSE(w.ok()) << "byte " << static_cast<int>(static_cast<unsigned char>(invalid.empty() ? 0 : invalid[0]));
        Message m = wire::signal("/a", "b.c", "D");
        // The writer's failure has to survive the move, so that the message still knows its body
        // must not be sent.
        m.set_body(std::move(w));
        EXPECT_FALSE(m.body_ok);
    }
    Writer path;
    path.object_path("/not/");
    EXPECT_FALSE(path.ok());
}

// Bytes changed at random in valid messages: each is refused or read whole, never read past.
TEST(DbusWire, DamagedMessagesAreRefusedOrReadWithinTheirBytes)
{
    std::vector<std::string> originals{big_endian_signal()};
    Writer w;
    w.reference(":1.1", "/org/a11y/atspi/accessible/root");
    const std::size_t dict = w.open_array("{sv}");
    w.open_dict_entry();
    w.string("k");
    w.open_variant("a(ii)");
    const std::size_t pairs = w.open_array("(ii)");
    w.open_struct();
    w.int32(1);
    w.int32(2);
    w.close_struct();
    w.close_array(pairs);
    w.close_variant();
    w.close_dict_entry();
    w.close_array(dict);
    Message call = wire::method_call(":1.2", "/a", "b.c", "D");
    call.set_body(std::move(w));
    originals.push_back(wire::encode(call, 3));
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(2026);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = originals[static_cast<std::size_t>(round) % originals.size()];
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
        // Rounds 0, 7, 14 and so on also cut the message, possibly to nothing. As 7 is odd, both
        // originals get their share.
        if (round % 7 == 0) bytes.resize(random() % bytes.size());
        const std::int64_t size = wire::message_size(bytes);
        // A size of 0 or -1, or one larger than the bytes at hand, leaves nothing to decode.
        if (size <= 0 || size > static_cast<std::int64_t>(bytes.size())) continue;
        Message m;
        // A damaged length can make the message shorter than the buffer, and decode is given
        // exactly the bytes of that message.
        if (wire::decode(std::string_view(bytes).substr(0, static_cast<std::size_t>(size)), m) == wire::Decoded::ok) {
            ++accepted;
            Reader r = m.reader();
            // The loop also ends when skip fails. consumed() then tells the cases apart: a body
            // that decode accepted must be readable to its last byte.
            while (!r.at_end() && r.skip()) {
            }
            EXPECT_TRUE(r.consumed());
        }
    }
    // Without this the test would pass even if decode refused everything and the loop above never
    // ran.
    EXPECT_GT(accepted, 0) << "some changes (in values) leave a valid message";
}

}  // namespace
