#include "tools/png_encode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "tools/deflate.h"

namespace tools {
namespace {

using Bytes = std::vector<unsigned char>;
using win32::gdi::Pixel;

constexpr std::size_t kWindow = 32768;  // deflate's reach back
constexpr unsigned kLongestMatch = 258;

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

std::size_t open_chunk(Bytes& out, const char* type)
{
    const std::size_t at = out.size();
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}

// A chunk whose data is already at the end of `out`: its length before it, its CRC after it.
void close_chunk(Bytes& out, std::size_t length_at)
{
    const std::size_t data_length = out.size() - length_at - 8;
    for (int i = 0; i < 4; ++i) out[length_at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(data_length >> (24 - 8 * i));
    put_be32(out, crc32(out.data() + length_at + 4, data_length + 4));
}

// The picture's colours in the order they first appear, while there are at most 256: the
// palette, and a small open-addressed table from colour to index.
class Palette {
public:
    // False once a 257th colour comes.
    bool add(Pixel p)
    {
        p &= 0xFFFFFF;
        std::size_t slot = hash(p);
        while (used_[slot]) {
            if (keys_[slot] == p) return true;
            slot = (slot + 1) % kSlots;
        }
        if (colours_.size() == 256) return false;
        used_[slot] = true;
        keys_[slot] = p;
        indices_[slot] = static_cast<unsigned char>(colours_.size());
        colours_.push_back(p);
        return true;
    }
    unsigned char index(Pixel p) const
    {
        p &= 0xFFFFFF;
        std::size_t slot = hash(p);
        while (keys_[slot] != p) slot = (slot + 1) % kSlots;
        return indices_[slot];
    }
    const std::vector<Pixel>& colours() const { return colours_; }

private:
    static constexpr std::size_t kSlots = 1024;
    static std::size_t hash(Pixel p) { return (p * 2654435761u >> 22) % kSlots; }
    std::array<bool, kSlots> used_{};
    std::array<Pixel, kSlots> keys_{};
    std::array<unsigned char, kSlots> indices_{};
    std::vector<Pixel> colours_;
};

// Rows are compared with the row above in blocks of 64 pixels: the program's rows differ from
// the one above in a few places (the curve), and only those blocks are read for colours and
// packed again. 64 pixels make whole bytes at every depth.
constexpr unsigned kBlock = 64;

bool same_pixels(const Pixel* a, const Pixel* b, unsigned count) { return std::memcmp(a, b, count * sizeof(Pixel)) == 0; }

// The blocks of `row` that differ from `above` (all of them without one); none: the row repeats.
void changed_blocks(const Pixel* row, const Pixel* above, unsigned width, std::vector<unsigned>& blocks)
{
    blocks.clear();
    for (unsigned x = 0; x < width; x += kBlock) {
        const unsigned n = std::min(kBlock, width - x);
        if (above == nullptr || !same_pixels(row + x, above + x, n)) blocks.push_back(x / kBlock);
    }
}

// Pixels x0 to x1 of a row as the PNG stores them, into `out` from the byte where x0 begins:
// palette indices packed at `depth` bits, or red, green, blue.
void pack(const Pixel* row, unsigned x0, unsigned x1, const Palette* palette, int depth, unsigned char* out)
{
    if (palette == nullptr) {
        for (unsigned x = x0; x < x1; ++x) {
            *out++ = static_cast<unsigned char>(row[x] >> 16);
            *out++ = static_cast<unsigned char>(row[x] >> 8);
            *out++ = static_cast<unsigned char>(row[x]);
        }
        return;
    }
    const unsigned per_byte = 8 / static_cast<unsigned>(depth);
    for (unsigned x = x0; x < x1;) {
        // A run of one colour: its index looked up once.
        const Pixel p = row[x];
        unsigned end = x + 1;
        while (end < x1 && row[end] == p) ++end;
        const unsigned index = palette->index(p);
        for (; x < end; ++x) {
            const unsigned slot = (x - x0) % per_byte;
            unsigned char& byte = out[(x - x0) / per_byte];
            if (slot == 0) byte = 0;
            byte = static_cast<unsigned char>(byte | (index << (8 - static_cast<unsigned>(depth) * (slot + 1))));
        }
    }
}

// How many bytes from `at` equal those `distance` back in the row (or, with `above`, the row
// above's at the same place), up to `limit`; eight at a time while they are.
unsigned same_as(const Bytes& row, const Bytes* above, std::size_t at, unsigned distance, unsigned limit)
{
    if (above == nullptr && at < distance) return 0;
    const unsigned char* a = row.data() + at;
    const unsigned char* b = above != nullptr ? above->data() + at : a - distance;
    unsigned n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) break;
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// A run of `length` bytes copied from `distance` back, as matches of 3 to 258 bytes.
void put_copy(Deflater& deflate, std::size_t length, unsigned distance)
{
    while (length > 0) {
        std::size_t n = std::min<std::size_t>(length, kLongestMatch);
        if (length - n > 0 && length - n < 3) n = length - 3;  // never leave less than a match
        deflate.match(static_cast<unsigned>(n), distance);
        length -= n;
    }
}

// One row that differs from the row above: each stretch that repeats the pixel before it or
// the row above goes as a copy, whichever is longer, the rest as literals.
void put_row(Deflater& deflate, const Bytes& row, const Bytes* above, unsigned pixel_bytes)
{
    const bool up = above != nullptr && row.size() <= kWindow;
    for (std::size_t at = 0; at < row.size();) {
        const auto limit = static_cast<unsigned>(std::min<std::size_t>(row.size() - at, kLongestMatch));
        const unsigned run = same_as(row, nullptr, at, pixel_bytes, limit);
        const unsigned over = up ? same_as(row, above, at, 0, limit) : 0;
        const unsigned best = std::max(run, over);
        if (best >= 3) {
            deflate.match(best, over >= run ? static_cast<unsigned>(row.size()) : pixel_bytes);
            at += best;
        } else {
            deflate.literal(row[at]);
            ++at;
        }
    }
}

}  // namespace

std::vector<unsigned char> encode_png(const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    const auto width = static_cast<unsigned>(area.width());
    const auto height = static_cast<unsigned>(area.height());
    // The colours first: a palette where there are at most 256, at the depth their count needs.
    Palette palette;
    bool indexed = true;
    std::vector<unsigned> blocks;
    const Pixel* above = nullptr;
    for (int y = area.top; y < area.bottom && indexed; ++y) {
        const Pixel* row = fb.row(y) + area.left;
        changed_blocks(row, above, width, blocks);
        for (const unsigned b : blocks) {
            const unsigned end = std::min(width, (b + 1) * kBlock);
            Pixel last = row[b * kBlock] + 1;
            for (unsigned x = b * kBlock; x < end && indexed; ++x) {
                if (row[x] != last) indexed = palette.add(last = row[x]);
            }
            if (!indexed) break;
        }
        above = row;
    }
    const std::size_t colours = palette.colours().size();
    const int depth = !indexed ? 8 : colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::size_t chunk = open_chunk(out, "IHDR");
    put_be32(out, width);
    put_be32(out, height);
    // The depth, indexed colour or RGB, deflate, no filter, no interlace.
    out.insert(out.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(indexed ? 3 : 2), 0, 0, 0});
    close_chunk(out, chunk);
    if (indexed) {
        chunk = open_chunk(out, "PLTE");
        for (const Pixel p : palette.colours()) {
            out.insert(out.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)});
        }
        close_chunk(out, chunk);
    }

    chunk = open_chunk(out, "IDAT");
    out.insert(out.end(), {0x78, 0x01});  // zlib: deflate with a 32 KiB window
    Deflater deflate(out);
    Adler32 adler;
    const unsigned pixel_bytes = indexed ? 1 : 3;
    const std::size_t stride = 1 + (indexed ? (std::size_t{width} * static_cast<unsigned>(depth) + 7) / 8 : std::size_t{width} * 3);
    const std::size_t block_bytes = indexed ? kBlock * static_cast<unsigned>(depth) / 8 : kBlock * 3;
    const bool rows_reachable = stride <= kWindow;
    Bytes row_bytes(stride, 0);
    Bytes above_bytes(stride, 0);
    std::size_t repeats = 0;  // rows like the one before them, not yet sent
    above = nullptr;
    for (int y = area.top; y <= area.bottom; ++y) {
        const Pixel* row = y < area.bottom ? fb.row(y) + area.left : nullptr;
        if (row != nullptr) changed_blocks(row, above, width, blocks);
        if (row != nullptr && above != nullptr && blocks.empty()) {
            ++repeats;
            adler.bytes(above_bytes.data(), stride);
            above = row;
            continue;
        }
        // The rows that repeated the one before them: one copy of them all from a row back, which
        // deflate lets run on over what it writes (rows shorter than a match go as their bytes).
        if (repeats > 0) {
            if (rows_reachable && repeats * stride >= 3) put_copy(deflate, repeats * stride, static_cast<unsigned>(stride));
            else for (std::size_t k = 0; k < repeats; ++k) put_row(deflate, above_bytes, nullptr, pixel_bytes);
            repeats = 0;
        }
        if (row == nullptr) break;
        // The row above with the blocks that changed packed again.
        row_bytes = above_bytes;
        for (const unsigned b : blocks) {
            pack(row, b * kBlock, std::min(width, (b + 1) * kBlock), indexed ? &palette : nullptr, depth, row_bytes.data() + 1 + b * block_bytes);
        }
        put_row(deflate, row_bytes, above != nullptr ? &above_bytes : nullptr, pixel_bytes);
        adler.bytes(row_bytes.data(), stride);
        std::swap(row_bytes, above_bytes);
        above = row;
    }
    deflate.finish();
    put_be32(out, adler.value());
    close_chunk(out, chunk);

    chunk = open_chunk(out, "IEND");
    close_chunk(out, chunk);
    return out;
}

}  // namespace tools
