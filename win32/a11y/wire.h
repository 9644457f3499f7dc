// D-Bus values as bytes: a body written in this machine's byte order, a body read in either.
// Every read is checked against the signature and the bytes there are: a message from a peer is
// never trusted to be well formed.
#ifndef PLOTVANE_WIN32_A11Y_WIRE_H
#define PLOTVANE_WIN32_A11Y_WIRE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32::a11y::wire {

// Writes values one after another; the signature follows what is written, except inside an
// array or a variant, whose element signature is given when it opens.
class Writer {
public:
    void byte(std::uint8_t v);
    void boolean(bool v);
    void int16(std::int16_t v);
    void uint16(std::uint16_t v);
    void int32(std::int32_t v);
    void uint32(std::uint32_t v);
    void int64(std::int64_t v);
    void uint64(std::uint64_t v);
    void float64(double v);
    void string(std::string_view v);
    void object_path(std::string_view v);
    void signature_value(std::string_view v);

    // Returns where the array starts, for close_array.
    std::size_t open_array(std::string_view element);
    void close_array(std::size_t start);
    void open_struct();
    void close_struct();
    void open_dict_entry();
    void close_dict_entry();
    void open_variant(std::string_view contents);
    void close_variant();

    // An object reference, (so).
    void reference(std::string_view name, std::string_view path);

    // False once a string was not valid UTF-8 without NULs, or a path not an object path: such
    // a message would cost the connection, so it is never sent.
    bool ok() const { return ok_; }
    const std::string& bytes() const { return bytes_; }
    const std::string& signature() const { return signature_; }
    std::string take_bytes() { return std::move(bytes_); }

private:
    void code(char c);
    void pad(std::size_t alignment);
    template <typename T>
    void put(char type, T v);
    void text(char type, std::string_view v);

    std::string bytes_;
    std::string signature_;
    int sealed_ = 0;  // depth inside arrays and variants
    bool ok_ = true;
    std::vector<std::size_t> arrays_;  // where each open array's length goes
};

// Reads values in order; each read fails, and the reader with it, on a type other than the
// signature's next one or on bytes that end too soon or are not what the type allows.
class Reader {
public:
    Reader(std::string_view bytes, std::string_view signature, bool big_endian);

    bool ok() const { return ok_; }
    // The next type code, or 0 at the end of the signature or the current container.
    char peek() const;
    bool at_end() const { return peek() == 0; }

    bool byte(std::uint8_t& v);
    bool boolean(bool& v);
    bool int16(std::int16_t& v);
    bool uint16(std::uint16_t& v);
    bool int32(std::int32_t& v);
    bool uint32(std::uint32_t& v);
    bool int64(std::int64_t& v);
    bool uint64(std::uint64_t& v);
    bool float64(double& v);
    // 's', 'o' or 'g', as the signature says; the view points into the message.
    bool string(std::string_view& v);

    // An array: `element` gets its element's signature; next_element() says whether another
    // element follows, to be read before asking again.
    bool open_array(std::string_view& element);
    bool next_element();
    bool open_struct();
    bool open_dict_entry();
    // A variant: `contents` gets its value's signature.
    bool open_variant(std::string_view& contents);
    // Leaves the innermost container, whose values must all have been read.
    bool close();

    // Passes over one complete value, of whatever type comes next.
    bool skip();
    // Every value read and every byte used.
    bool consumed() const { return ok_ && frames_.size() == 1 && at_end() && pos_ == bytes_.size(); }

private:
    struct Frame {
        std::string_view signature;
        std::size_t at = 0;
        char kind = 0;  // 0 (the message), 'a', '(', '{', 'v'
        std::size_t end = 0;  // arrays: where their bytes end
        std::size_t advance = 0;  // how far the enclosing signature moves on when it closes
        std::size_t element_start = 0;  // arrays: where the current element began
    };
    std::size_t limit() const;
    bool fail();
    bool expect(char type);
    bool align(std::size_t alignment);
    template <typename T>
    bool get(char type, T& v);

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool big_endian_ = false;
    bool ok_ = true;
    std::vector<Frame> frames_;
};

// Whether `s` is a valid signature: complete types, within D-Bus's length and nesting limits;
// `single`: exactly one complete type, as a variant holds.
bool valid_signature(std::string_view s, bool single = false);
bool valid_object_path(std::string_view s);
// Interface and error names, member names, bus names (unique or well-known), as D-Bus
// defines them.
bool valid_interface_name(std::string_view s);
bool valid_member_name(std::string_view s);
bool valid_bus_name(std::string_view s);
// Where the complete type that starts at `at` in `signature` ends; npos when none does.
std::size_t complete_type_end(std::string_view signature, std::size_t at);

inline constexpr std::uint32_t kMaxArrayBytes = 1u << 26;

}  // namespace win32::a11y::wire

#endif
