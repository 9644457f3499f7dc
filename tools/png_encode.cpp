#include "tools/png_encode.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tools {
namespace {

using Bytes = std::vector<unsigned char>;
using win32::gdi::Pixel;

// Deflate's bit stream: least significant bit first; Huffman codes go in from their first bit.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(std::uint32_t bits, int count)
    {
        acc_ |= static_cast<std::uint64_t>(bits) << count_;
        count_ += count;
        while (count_ >= 8) {
            out_.push_back(static_cast<unsigned char>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void flush()
    {
        if (count_ > 0) out_.push_back(static_cast<unsigned char>(acc_));
        acc_ = 0;
        count_ = 0;
    }

private:
    Bytes& out_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

std::uint32_t reversed(std::uint32_t code, int length)
{
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return r;
}

// A symbol of the fixed literal/length code, or a length with its extra bits, ready to put.
struct Code {
    std::uint32_t bits = 0;
    int length = 0;
};

Code literal_code(unsigned symbol)
{
    if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
    if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
    if (symbol < 280) return {reversed(symbol - 256, 7), 7};
    return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<unsigned, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Tables {
    std::array<Code, 256> literals;
    std::array<Code, 259> lengths;  // 3 to 258: the length symbol's code with its extra bits
    Code end_of_block;
    Tables()
    {
        for (unsigned s = 0; s < 256; ++s) literals[s] = literal_code(s);
        end_of_block = literal_code(256);
        for (unsigned length = 3; length <= 258; ++length) {
            std::size_t i = kLengthBase.size() - 1;
            while (kLengthBase[i] > length) --i;
            const Code symbol = literal_code(257 + static_cast<unsigned>(i));
            lengths[length] = {symbol.bits | ((length - kLengthBase[i]) << symbol.length), symbol.length + kLengthExtra[i]};
        }
    }
};

const Tables& tables()
{
    static const Tables built;
    return built;
}

// A distance's fixed 5-bit code and its extra bits, put once per copy.
Code distance_code(unsigned distance)
{
    std::size_t i = kDistanceBase.size() - 1;
    while (kDistanceBase[i] > distance) --i;
    return {reversed(static_cast<std::uint32_t>(i), 5) | ((distance - kDistanceBase[i]) << 5), 5 + kDistanceExtra[i]};
}

// Copies of `length` bytes from `distance` back, as matches of 3 to 258 bytes.
void put_copy(BitWriter& bits, unsigned length, const Code& distance)
{
    const Tables& t = tables();
    while (length > 0) {
        unsigned n = length < 258 ? length : 258;
        if (length - n > 0 && length - n < 3) n = length - 3;  // never leave less than a match
        bits.put(t.lengths[n].bits, t.lengths[n].length);
        bits.put(distance.bits, distance.length);
        length -= n;
    }
}

constexpr std::uint64_t kAdlerBase = 65521;

// The zlib checksum, kept as its two sums and advanced a run of one pixel at a time: k copies of
// the bytes r, g, b add k(r+g+b) to the first, and to the second 3k times the first plus
// (r+g+b) 3k(k+1)/2 - k(g + 2b).
struct Adler {
    std::uint64_t a = 1;
    std::uint64_t b = 0;
    void byte(unsigned value)
    {
        a = (a + value) % kAdlerBase;
        b = (b + a) % kAdlerBase;
    }
    void run(Pixel p, std::uint64_t k)
    {
        const std::uint64_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, blue = p & 0xFF;
        const std::uint64_t sum = r + g + blue;
        const std::uint64_t weighted = (sum * ((3 * k * (k + 1) / 2) % kAdlerBase)) % kAdlerBase;
        const std::uint64_t back = (k % kAdlerBase) * (g + 2 * blue) % kAdlerBase;
        b = (b + (3 * k % kAdlerBase) * a + weighted + kAdlerBase - back) % kAdlerBase;
        a = (a + (k % kAdlerBase) * sum) % kAdlerBase;
    }
    std::uint32_t value() const { return static_cast<std::uint32_t>((b << 16) | a); }
};

std::uint32_t crc32(const unsigned char* data, std::size_t length, std::uint32_t crc = 0)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put_be32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// A chunk whose data is already at the end of `out`, from `start`: its length before it, its
// CRC after it.
void close_chunk(Bytes& out, std::size_t length_at)
{
    const std::size_t data_length = out.size() - length_at - 8;
    for (int i = 0; i < 4; ++i) out[length_at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(data_length >> (24 - 8 * i));
    put_be32(out, crc32(out.data() + length_at + 4, data_length + 4));
}

std::size_t open_chunk(Bytes& out, const char* type)
{
    const std::size_t at = out.size();
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}

struct Run {
    Pixel pixel;
    unsigned count;
};

}  // namespace

std::vector<unsigned char> encode_png(const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    const auto width = static_cast<unsigned>(area.width());
    const auto height = static_cast<unsigned>(area.height());
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::size_t chunk = open_chunk(out, "IHDR");
    put_be32(out, width);
    put_be32(out, height);
    out.insert(out.end(), {8, 2, 0, 0, 0});  // 8 bits a channel, RGB, deflate, no filter, no interlace
    close_chunk(out, chunk);

    chunk = open_chunk(out, "IDAT");
    out.insert(out.end(), {0x78, 0x01});  // zlib: deflate with a 32 KiB window
    BitWriter bits(out);
    bits.put(0b011, 3);  // the last block, with the fixed codes
    const Tables& t = tables();
    const std::size_t stride = std::size_t{width} * 3 + 1;
    // A row like the one above it copies that row whole, where deflate's window reaches it.
    const bool rows_reachable = stride <= 32768;
    const Code row_distance = rows_reachable ? distance_code(static_cast<unsigned>(stride)) : Code{};
    const Code pixel_distance = distance_code(3);
    Adler adler;
    std::vector<Run> runs;
    const Pixel* above = nullptr;
    for (int y = area.top; y < area.bottom; ++y) {
        const Pixel* row = fb.row(y) + area.left;
        const bool repeats = above != nullptr && std::memcmp(row, above, width * sizeof(Pixel)) == 0;
        if (!repeats) {
            runs.clear();
            for (unsigned x = 0; x < width;) {
                unsigned end = x + 1;
                while (end < width && row[end] == row[x]) ++end;
                runs.push_back({row[x], end - x});
                x = end;
            }
        }
        adler.byte(0);
        for (const Run& run : runs) adler.run(run.pixel, run.count);
        if (repeats && rows_reachable) {
            put_copy(bits, static_cast<unsigned>(stride), row_distance);
        } else {
            bits.put(t.literals[0].bits, t.literals[0].length);  // the row's filter: none
            for (const Run& run : runs) {
                for (const unsigned channel : {(run.pixel >> 16) & 0xFFu, (run.pixel >> 8) & 0xFFu, run.pixel & 0xFFu}) {
                    bits.put(t.literals[channel].bits, t.literals[channel].length);
                }
                if (run.count > 1) put_copy(bits, 3 * (run.count - 1), pixel_distance);
            }
        }
        above = row;
    }
    bits.put(t.end_of_block.bits, t.end_of_block.length);
    bits.flush();
    put_be32(out, adler.value());
    close_chunk(out, chunk);

    chunk = open_chunk(out, "IEND");
    close_chunk(out, chunk);
    return out;
}

}  // namespace tools
