/*
 * Encodes and decodes D-Bus values, and checks the strings, names and signatures they carry.
 * Writer appends each value to one byte buffer in the host's byte order, padding by offset from
 * the buffer's start, and builds the signature alongside. Reader walks received bytes under a
 * signature with a stack of frames, one per open container, so each read must match the next type
 * code. Both keep a failure flag instead of throwing: Writer goes on appending after bad input,
 * while a failed Reader refuses further reads. Containers must be closed innermost first, and both
 * sides use the same validators, which rest on complete_type for signatures.
 */
#include "win32/a11y/wire.h"

#include <bit>
#include <cstring>
#include <utility>

namespace win32::a11y::wire {
namespace {

// Reader swaps a value only when the message's order differs from this one; Writer never swaps, so
// what it produces is in this order.
constexpr bool kBigEndian = std::endian::native == std::endian::big;
constexpr std::size_t kMaxSignature = 255;
constexpr int kMaxDepth = 32;               // arrays, structs and dict entries, each
// Each variant brings a fresh signature, so the per-signature depth limit can't bound a chain of
// variants. This bound does, and with it the recursion in Reader::skip.
constexpr std::size_t kMaxNesting = 64;     // containers inside one another in a value, variants too

// Strings, paths and arrays align to 4 for the length in front of them, whatever they contain.
// Signatures and variants begin with a one-byte length, so they fall to the default of 1 along
// with plain bytes.
std::size_t alignment_of(char type)
{
    switch (type) {
    case 'n': case 'q': return 2;
    case 'b': case 'i': case 'u': case 's': case 'o': case 'a': case 'h': return 4;
    case 'x': case 't': case 'd': case '(': case '{': return 8;
    default: return 1;
    }
}

// strchr also finds the terminating NUL of its list, so a zero type, which Reader::peek gives at
// the end, has to be excluded separately.
bool basic(char type) { return std::strchr("ybnqiuxtdhsog", type) != nullptr && type != 0; }

// How deep a signature nests each kind of container: D-Bus limits each to 32.
struct Depth {
    // Passed by value down the recursion, so only containers around one another add up: "aiai" has
    // a depth of 1, "aai" of 2.
    int arrays = 0;
    int structs = 0;
    int dict_entries = 0;
};

// The end of the complete type starting at `i`, or npos.
std::size_t complete_type(std::string_view s, std::size_t i, Depth d)
{
    if (i >= s.size()) return std::string_view::npos;
    const char c = s[i];
    if (basic(c) || c == 'v') return i + 1;
    if (c == 'a') {
        if (++d.arrays > kMaxDepth) return std::string_view::npos;
        // A dict entry is accepted only here, straight after an 'a'; a '{' anywhere else falls
        // through to npos. The key must be one basic type. For "a{sv}" at 0 the key is at 2, the
        // value runs from 3 to 4, s[4] is the brace and the result is 5.
        if (i + 1 < s.size() && s[i + 1] == '{') {
            if (++d.dict_entries > kMaxDepth || i + 2 >= s.size() || !basic(s[i + 2])) return std::string_view::npos;
            const std::size_t value = complete_type(s, i + 3, d);
            if (value == std::string_view::npos || value >= s.size() || s[value] != '}') return std::string_view::npos;
            return value + 1;
        }
        return complete_type(s, i + 1, d);
    }
    if (c == '(') {
        if (++d.structs > kMaxDepth) return std::string_view::npos;
        std::size_t at = i + 1;
        if (at < s.size() && s[at] == ')') return std::string_view::npos;  // no empty structs
        while (at < s.size() && s[at] != ')') {
            at = complete_type(s, at, d);
            if (at == std::string_view::npos) return at;
        }
        return at < s.size() ? at + 1 : std::string_view::npos;
    }
    return std::string_view::npos;
}

// Well-formed UTF-8 with no NUL, no surrogates and nothing past U+10FFFF.
bool valid_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its continuation bytes are
        // read.
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The least code point each length may encode, indexed by the number of extra bytes, so
        // overlong forms fail: C0 80 decodes to 0, below 0x80. E2 82 AC gives 0x20AC, above 0x800,
        // and passes.
        constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Works on the bytes through memcpy, so it serves double as well as the integers.
template <typename T>
T swapped(T v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&v, b, sizeof(T));
    return v;
}

}  // namespace

std::size_t complete_type_end(std::string_view signature, std::size_t at) { return complete_type(signature, at, {}); }

// An empty signature is valid as a list of no types, but not with `single`, which wants exactly
// one complete type, as a variant does.
bool valid_signature(std::string_view s, bool single)
{
    if (s.size() > kMaxSignature) return false;
    std::size_t at = 0;
    int types = 0;
    while (at < s.size()) {
        at = complete_type(s, at, {});
        if (at == std::string_view::npos) return false;
        ++types;
    }
    return !single || types == 1;
}

namespace {

bool name_char(char c, bool digits, bool hyphen)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (digits && c >= '0' && c <= '9') ||
           (hyphen && c == '-');
}

// Dot-separated elements, at least `least`, none empty; `leading_digits` for a unique name's.
bool dotted_name(std::string_view s, bool hyphen, bool leading_digits, int least = 2)
{
    if (s.empty() || s.size() > 255) return false;
    int elements = 1;
    // True while the current element has no characters yet. That refuses a leading dot, two dots
    // in a row and, through the final test, a trailing dot; it also marks where a digit may not
    // stand.
    bool start = true;
    for (const char c : s) {
        if (c == '.') {
            if (start) return false;
            ++elements;
            start = true;
            continue;
        }
        if (!name_char(c, !start || leading_digits, hyphen)) return false;
        start = false;
    }
    return !start && elements >= least;
}

}  // namespace

bool valid_interface_name(std::string_view s) { return dotted_name(s, false, false); }

// A member name is a single element: name_char refuses dots, and a digit may not come first.
bool valid_member_name(std::string_view s)
{
    if (s.empty() || s.size() > 255) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!name_char(s[i], i > 0, false)) return false;
    }
    return true;
}

bool valid_bus_name(std::string_view s)
{
    // A unique name may be one element after its colon, as libdbus reads it.
    if (!s.empty() && s[0] == ':') return s.size() <= 255 && dotted_name(s.substr(1), true, true, 1);
    return dotted_name(s, true, false);
}

bool valid_object_path(std::string_view s)
{
    if (s.empty() || s[0] != '/') return false;
    // The root path is the one path that may end in a slash.
    if (s.size() == 1) return true;
    if (s.back() == '/') return false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/') {
            if (s[i - 1] == '/') return false;
        } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Writer

void Writer::code(char c)
{
    // Inside an array or variant the contents' types are already given by the opening call, so
    // nothing more is recorded. An array of strings stays "as" however many strings are written.
    if (sealed_ == 0) signature_ += c;
}

void Writer::pad(std::size_t alignment)
{
    while (bytes_.size() % alignment != 0) bytes_.push_back('\0');
}

// The size of T is also its alignment on the wire, so T must be the wire type: boolean passes a
// 32-bit integer, not a bool. After one byte, a uint32 is padded to offset 4 and ends at 8.
template <typename T>
void Writer::put(char type, T v)
{
    code(type);
    pad(sizeof(T));
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    bytes_.append(raw, sizeof(T));
}

void Writer::byte(std::uint8_t v) { put('y', v); }
void Writer::boolean(bool v) { put<std::uint32_t>('b', v ? 1u : 0u); }
void Writer::int16(std::int16_t v) { put('n', v); }
void Writer::uint16(std::uint16_t v) { put('q', v); }
void Writer::int32(std::int32_t v) { put('i', v); }
void Writer::uint32(std::uint32_t v) { put('u', v); }
void Writer::int64(std::int64_t v) { put('x', v); }
void Writer::uint64(std::uint64_t v) { put('t', v); }
void Writer::float64(double v) { put('d', v); }

// The length written doesn't count the closing NUL. Invalid text is still appended, with ok_
// cleared, so the buffer must not be used without looking at that flag.
void Writer::text(char type, std::string_view v)
{
    code(type);
    if (!valid_utf8(v)) ok_ = false;
    if (type == 'g') {
        if (!valid_signature(v)) ok_ = false;
        bytes_.push_back(static_cast<char>(static_cast<std::uint8_t>(v.size())));
    } else {
        pad(4);
        const auto size = static_cast<std::uint32_t>(v.size());
        char raw[4];
        std::memcpy(raw, &size, 4);
        bytes_.append(raw, 4);
    }
    bytes_.append(v);
    bytes_.push_back('\0');
}

void Writer::string(std::string_view v) { text('s', v); }
void Writer::object_path(std::string_view v)
{
    if (!valid_object_path(v)) ok_ = false;
    text('o', v);
}
void Writer::signature_value(std::string_view v) { text('g', v); }

// Leaves a 4-byte slot for the size and returns the offset where the elements start, which the
// caller must hand to close_array. The padding before the first element isn't part of the size,
// and is written even if the array stays empty. For structs opened at offset 0 the slot is 0 to 3
// and the start is 8.
std::size_t Writer::open_array(std::string_view element)
{
    code('a');
    if (sealed_ == 0) signature_ += element;
    ++sealed_;
    pad(4);
    // An offset rather than a pointer, since bytes_ may reallocate as it grows.
    arrays_.push_back(bytes_.size());
    bytes_.append(4, '\0');
    pad(alignment_of(element.empty() ? 'y' : element[0]));
    return bytes_.size();
}

void Writer::close_array(std::size_t start)
{
    const auto size = static_cast<std::uint32_t>(bytes_.size() - start);
    // Fills the slot of the innermost open array, so `start` must be that array's. One string "hi"
    // in an array opened at 0 ends at 11 with a start of 4, so 7 is stored.
    std::memcpy(&bytes_[arrays_.back()], &size, 4);
    arrays_.pop_back();
    --sealed_;
}

void Writer::open_struct()
{
    code('(');
    pad(8);
}
void Writer::close_struct() { code(')'); }
void Writer::open_dict_entry()
{
    code('{');
    pad(8);
}
void Writer::close_dict_entry() { code('}'); }

// The contents' signature goes into the bytes, not into signature_, which gets just the 'v'. The
// caller must then write exactly one value of that type and call close_variant, or later types go
// unrecorded.
void Writer::open_variant(std::string_view contents)
{
    code('v');
    if (!valid_signature(contents, true)) ok_ = false;
    ++sealed_;
    bytes_.push_back(static_cast<char>(static_cast<std::uint8_t>(contents.size())));
    bytes_.append(contents);
    bytes_.push_back('\0');
}
void Writer::close_variant() { --sealed_; }

void Writer::reference(std::string_view name, std::string_view path)
{
    open_struct();
    string(name);
    object_path(path);
    close_struct();
}

// Reader

Reader::Reader(std::string_view bytes, std::string_view signature, bool big_endian)
    : bytes_(bytes), big_endian_(big_endian)
{
    // The bottom frame has kind 0, ends with the bytes and is never popped, so frames_.back() is
    // there for every read.
    frames_.push_back(Frame{signature, 0, 0, bytes.size(), 0, 0});
}

bool Reader::fail()
{
    ok_ = false;
    return false;
}

// Gives 0 after a failure or at the end of the current signature. No type code is 0, so every
// later expect fails too.
char Reader::peek() const
{
    if (!ok_) return 0;
    const Frame& f = frames_.back();
    return f.at < f.signature.size() ? f.signature[f.at] : 0;
}

// Only arrays carry a byte size, so structs, dict entries and variants take the end of the nearest
// array around them, or of the whole input. An inner array was checked against the outer one's end
// when opened, so the nearest is enough.
std::size_t Reader::limit() const
{
    for (auto f = frames_.rbegin(); f != frames_.rend(); ++f) {
        if (f->kind == 'a' || f->kind == 0) return f->end;
    }
    return bytes_.size();
}

bool Reader::expect(char type) { return peek() == type || fail(); }

bool Reader::align(std::size_t alignment)
{
    // Rounds up, so 5 with an alignment of 4 gives 8. The skipped padding must be zero bytes.
    const std::size_t to = (pos_ + alignment - 1) / alignment * alignment;
    if (to > limit()) return fail();
    for (; pos_ < to; ++pos_) {
        if (bytes_[pos_] != '\0') return fail();
    }
    return true;
}

// Every fixed-size value and every string length goes through here. The signature position moves
// on only once the value has been read.
template <typename T>
bool Reader::get(char type, T& v)
{
    if (!expect(type) || !align(sizeof(T))) return false;
    if (limit() - pos_ < sizeof(T)) return fail();
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    if (big_endian_ != kBigEndian) v = swapped(v);
    pos_ += sizeof(T);
    ++frames_.back().at;
    return true;
}

bool Reader::byte(std::uint8_t& v) { return get('y', v); }
bool Reader::boolean(bool& v)
{
    std::uint32_t raw = 0;
    if (!get('b', raw)) return false;
    if (raw > 1) return fail();
    v = raw == 1;
    return true;
}
bool Reader::int16(std::int16_t& v) { return get('n', v); }
bool Reader::uint16(std::uint16_t& v) { return get('q', v); }
bool Reader::int32(std::int32_t& v) { return get('i', v); }
bool Reader::uint32(std::uint32_t& v) { return get('u', v); }
bool Reader::int64(std::int64_t& v) { return get('x', v); }
bool Reader::uint64(std::uint64_t& v) { return get('t', v); }
bool Reader::float64(double& v) { return get('d', v); }

bool Reader::string(std::string_view& v)
{
    const char type = peek();
    std::size_t size = 0;
    if (type == 'g') {
        std::uint8_t n = 0;
        if (!get('g', n)) return false;
        --frames_.back().at;  // the length and the text are one value
        size = n;
    } else if (type == 's' || type == 'o') {
        std::uint32_t n = 0;
        if (!get(type, n)) return false;
        --frames_.back().at;
        size = n;
    } else {
        return fail();
    }
    // pos_ never passes limit(), so the subtraction can't wrap, and a huge `size` isn't added to
    // anything before it is checked. With 3 bytes left a text of 3 fails, as its NUL has no room.
    if (size >= limit() - pos_ || bytes_[pos_ + size] != '\0') return fail();  // the text and its NUL
    // A view, not a copy, so the bytes it points into must outlive it.
    v = bytes_.substr(pos_, size);
    // A string is UTF-8 without NULs, a path an object path, a signature a valid one.
    if (type == 's' && !valid_utf8(v)) return fail();
    if (std::memchr(v.data(), 0, v.size()) != nullptr) return fail();
    if ((type == 'o' && !valid_object_path(v)) || (type == 'g' && !valid_signature(v))) return fail();
    pos_ += size + 1;
    ++frames_.back().at;
    return true;
}

bool Reader::open_array(std::string_view& element)
{
    if (!expect('a') || frames_.size() > kMaxNesting) return fail();
    const Frame& f = frames_.back();
    const std::size_t end_of_type = complete_type(f.signature, f.at, {});
    if (end_of_type == std::string_view::npos) return fail();
    // The type without its 'a': for "a{sv}u" it is "{sv}". The frame's advance of element.size() +
    // 1, here 5, lets close() step to the 'u'.
    element = f.signature.substr(f.at + 1, end_of_type - f.at - 1);
    if (!align(4) || limit() - pos_ < 4) return fail();
    std::uint32_t size = 0;
    std::memcpy(&size, bytes_.data() + pos_, 4);
    if (big_endian_ != kBigEndian) size = swapped(size);
    pos_ += 4;
    if (size > kMaxArrayBytes) return fail();
    // The padding comes before the size is measured against the limit, because the size doesn't
    // include it.
    if (!align(alignment_of(element[0]))) return false;
    if (limit() - pos_ < size) return fail();
    frames_.push_back(Frame{element, 0, 'a', pos_ + size, element.size() + 1, pos_});
    return true;
}

// False means either the end of the array or a failure, so the caller must check which, as skip()
// does. The element's signature is rewound to 0 for each new element, and the previous one must
// have been read in full.
bool Reader::next_element()
{
    if (!ok_) return false;
    Frame& f = frames_.back();
    if (f.kind != 'a') return fail();
    if (f.at != 0 && f.at != f.signature.size()) return fail();  // the last one was not read through
    if (f.at != 0 && pos_ == f.element_start) return fail();
    if (pos_ >= f.end) return false;
    f.at = 0;
    f.element_start = pos_;
    return true;
}

bool Reader::open_struct()
{
    if (!expect('(') || frames_.size() > kMaxNesting) return fail();
    const Frame& f = frames_.back();
    const std::size_t end_of_type = complete_type(f.signature, f.at, {});
    if (end_of_type == std::string_view::npos || !align(8)) return fail();
    const std::string_view members = f.signature.substr(f.at + 1, end_of_type - f.at - 2);
    frames_.push_back(Frame{members, 0, '(', 0, members.size() + 2, 0});
    return true;
}

bool Reader::open_dict_entry()
{
    if (!expect('{') || frames_.size() > kMaxNesting) return fail();
    const Frame& f = frames_.back();
    // complete_type takes no bare '{', so the end is found by hand. The key is one character
    // because complete_type required a basic type there. For "{sv}" the value starts at 2, the
    // brace is at 3 and the members are "sv".
    std::size_t at = f.at + 2;  // past the key
    at = complete_type(f.signature, at, {});
    if (at == std::string_view::npos || at >= f.signature.size() || f.signature[at] != '}' || !align(8)) return fail();
    const std::string_view members = f.signature.substr(f.at + 1, at - f.at - 1);
    frames_.push_back(Frame{members, 0, '{', 0, members.size() + 2, 0});
    return true;
}

bool Reader::open_variant(std::string_view& contents)
{
    if (!expect('v') || frames_.size() > kMaxNesting) return fail();
    if (limit() - pos_ < 1) return fail();
    const auto size = static_cast<std::uint8_t>(bytes_[pos_]);
    // The 2 covers the length byte and the NUL after the signature.
    if (limit() - pos_ < std::size_t{size} + 2u || bytes_[pos_ + 1 + size] != '\0') return fail();
    contents = bytes_.substr(pos_ + 1, size);
    if (!valid_signature(contents, true)) return fail();
    pos_ += std::size_t{size} + 2u;
    // The contents become the frame's signature, while the outer one advances by 1, for the 'v'
    // alone.
    frames_.push_back(Frame{contents, 0, 'v', 0, 1, 0});
    return true;
}

bool Reader::close()
{
    if (!ok_ || frames_.size() < 2) return fail();
    // A copy, since pop_back destroys the frame before its advance is used.
    const Frame f = frames_.back();
    if (f.kind == 'a') {
        // An array must be consumed to its last byte. A position of 0 is accepted for one with no
        // elements; the other kinds must have had all their members read.
        if (pos_ != f.end || (f.at != 0 && f.at != f.signature.size())) return fail();
    } else if (f.at != f.signature.size()) {
        return fail();
    }
    frames_.pop_back();
    frames_.back().at += f.advance;
    return true;
}

// Reads the next value with the same checks as a normal read and drops it, recursing into
// containers. Past the end or after a failure, peek() gives 0 and the default case fails.
bool Reader::skip()
{
    switch (peek()) {
    case 'y': { std::uint8_t v; return byte(v); }
    case 'b': { bool v; return boolean(v); }
    case 'n': { std::int16_t v; return int16(v); }
    case 'q': { std::uint16_t v; return uint16(v); }
    case 'i': { std::int32_t v; return int32(v); }
    case 'u': { std::uint32_t v; return uint32(v); }
    case 'h': { std::uint32_t v; return get('h', v); }
    case 'x': { std::int64_t v; return int64(v); }
    case 't': { std::uint64_t v; return uint64(v); }
    case 'd': { double v; return float64(v); }
    case 's': case 'o': case 'g': { std::string_view v; return string(v); }
    case 'a': {
        // Every element is read: what the array holds must be valid too. Bytes are bytes.
        std::string_view element;
        if (!open_array(element)) return false;
        if (element == "y") {
            pos_ = frames_.back().end;
            return close();
        }
        while (next_element()) {
            if (!skip()) return false;
        }
        // next_element() also ends the loop on a failure, hence the test of ok_.
        return ok_ && close();
    }
    case '(':
    case '{':
        if (!(peek() == '(' ? open_struct() : open_dict_entry())) return false;
        while (!at_end()) {
            if (!skip()) return false;
        }
        return close();
    case 'v': {
        std::string_view contents;
        return open_variant(contents) && skip() && close();
    }
    default: return fail();
    }
}

}  // namespace win32::a11y::wire
