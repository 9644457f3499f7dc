// A deflate stream (RFC 1951) of the literals and matches its caller chose, written as blocks
// with Huffman codes made for each block's own symbols (or the fixed codes where they are
// shorter), and zlib's Adler-32 of what the stream inflates to.
#ifndef PLOTVANE_TOOLS_DEFLATE_H
#define PLOTVANE_TOOLS_DEFLATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

class Deflater {
public:
    // The stream goes on the end of `out`.
    explicit Deflater(std::vector<unsigned char>& out);

    void literal(unsigned char byte);
    // A copy of `length` bytes (3 to 258) from `distance` bytes back (1 to 32768).
    void match(unsigned length, unsigned distance);
    // The last block, and the stream's last byte.
    void finish();

private:
    void flush_block(bool last);

    std::vector<unsigned char>& out_;
    // A literal is its byte; a match has bit 31 set, its length in bits 16 to 24 and its
    // distance in the low 16 bits (less one).
    std::vector<std::uint32_t> tokens_;
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
};

// zlib's checksum, byte by byte or a run of one byte at a time.
class Adler32 {
public:
    void bytes(const unsigned char* data, std::size_t length);
    void run(unsigned char byte, std::uint64_t count);
    std::uint32_t value() const { return static_cast<std::uint32_t>((b_ << 16) | a_); }

private:
    std::uint64_t a_ = 1;
    std::uint64_t b_ = 0;
};

}  // namespace tools

#endif
