/*
 * Turns literals and matches into a raw DEFLATE bit stream, and computes Adler-32 sums separately.
 * Calls to add a literal or a match only queue packed tokens; a full queue, or the finishing call,
 * writes them as one block. Writing a block goes over the tokens twice, first to count symbols and
 * build Huffman codes, then to emit the bits with whichever of the block's own or the fixed codes
 * costs less. Blocks follow each other without byte alignment, so leftover bits carry over from
 * one to the next, and finishing must come last because it marks the final block and pads the last
 * byte.
 */
#include "tools/deflate.h"

#include <algorithm>
#include <array>

namespace tools {
namespace {

// Entry s is the shortest length that symbol 257 + s stands for; the extra bits of the next table
// are added to it. Length 258 has a symbol of its own with no extra bits.
constexpr std::array<unsigned, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::array<int, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr unsigned kEndOfBlock = 256;
constexpr std::size_t kLiteralLengths = 286;
constexpr std::size_t kDistances = 30;
constexpr std::size_t kBlockTokens = std::size_t{1} << 16;
// The top bit marks a token as a match, with the length from bit 16 up and the distance minus 1 in
// the low 16 bits. A token without it is a plain byte.
constexpr std::uint32_t kMatch = 0x80000000u;
constexpr std::uint64_t kAdlerBase = 65521;

// Each length's symbol (0 to 28, for 257 to 285) and each distance's (0 to 29), looked up.
struct Symbols {
    // Indexed by the length itself, hence 259 entries for lengths up to 258; entries 0 to 2 are
    // unused.
    std::array<unsigned char, 259> length{};
    std::array<unsigned char, 512> distance{};  // distance-1 below 256; 256 + ((distance-1) >> 7) above
    Symbols()
    {
        for (unsigned n = 3; n <= 258; ++n) {
            // Scans down from the longest base to the first one that fits. Length 12 passes over
            // 13 and stops at 11, entry 8, which is symbol 265. Length 258 stops at once at its
            // own symbol.
            unsigned s = 28;
            while (kLengthBase[s] > n) --s;
            length[n] = static_cast<unsigned char>(s);
        }
        // Each slot once: the distances of one slot above 256 share their symbol.
        const auto symbol_of = [](unsigned d) {
            unsigned s = 29;
            while (kDistanceBase[s] > d) --s;
            return static_cast<unsigned char>(s);
        };
        for (unsigned d = 1; d <= 256; ++d) distance[d - 1] = symbol_of(d);
        // Starts at 258 because distance 257, the first one above 256, gives 256 + (256 >> 7) =
        // 258. Slot 511 covers the distances up to 32768.
        for (unsigned slot = 258; slot < 512; ++slot) distance[slot] = symbol_of(((slot - 256) << 7) + 1);
    }
    // The distance must be from 1 to 32768. Distance 300 looks up slot 256 + (299 >> 7) = 258,
    // which holds symbol 16.
    unsigned of_distance(unsigned d) const { return distance[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)]; }
};

const Symbols& symbols()
{
    static const Symbols built;
    return built;
}

// Huffman code lengths for `freq`, none longer than `limit`: the optimal tree's, and where it
// is deeper, the deepest codes folded back under the limit (the least frequent symbols keep the
// longest codes). A single symbol gets a 1-bit code, as inflaters require.
std::vector<int> code_lengths(const std::uint32_t* freq, std::size_t n, int limit)
{
    std::vector<int> lengths(n, 0);
    std::vector<int> used;
    for (std::size_t i = 0; i < n; ++i) {
        if (freq[i] > 0) used.push_back(static_cast<int>(i));
    }
    if (used.empty()) return lengths;
    if (used.size() == 1) {
        lengths[static_cast<std::size_t>(used.front())] = 1;
        return lengths;
    }
    // Stable, so symbols of equal frequency stay in symbol order and the same input gives the same
    // codes.
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] < freq[b]; });
    // The two-queue construction: leaves in order of weight, internal nodes as they are made.
    const std::size_t m = used.size();
    // A tree with m leaves has m - 1 internal nodes. The leaves come first, and the last entry, 2m
    // - 2, is the root.
    std::vector<std::uint64_t> weight(2 * m - 1);
    std::vector<std::size_t> parent(2 * m - 1, 0);
    for (std::size_t i = 0; i < m; ++i) weight[i] = freq[used[i]];
    std::size_t leaf = 0;
    std::size_t inner = m;
    for (std::size_t made = m; made < 2 * m - 1; ++made) {
        std::size_t pick[2];
        for (std::size_t& p : pick) {
            // An internal node may be picked only once it has been made, and a leaf wins a tie,
            // which keeps the tree shallow. Weights 1, 1, 2, 4 end up at depths 3, 3, 2, 1.
            if (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) p = leaf++;
            else p = inner++;
        }
        weight[made] = weight[pick[0]] + weight[pick[1]];
        parent[pick[0]] = parent[pick[1]] = made;
    }
    std::vector<int> depth(2 * m - 1, 0);
    // A parent always has a higher index than its children, so walking down from the root finds
    // each parent's depth already set.
    for (std::size_t i = 2 * m - 1; i-- > 0;) {
        if (i != 2 * m - 2) depth[i] = depth[parent[i]] + 1;
    }
    std::vector<std::size_t> count(static_cast<std::size_t>(std::max(limit, 1)) + m + 1, 0);
    int deepest = 0;
    for (std::size_t i = 0; i < m; ++i) {
        ++count[static_cast<std::size_t>(depth[i])];
        deepest = std::max(deepest, depth[i]);
    }
    if (deepest > limit) {
        const auto max_length = static_cast<std::size_t>(limit);
        for (std::size_t l = max_length + 1; l < count.size(); ++l) {
            count[max_length] += count[l];
            count[l] = 0;
        }
        // Counts how much of the code space is used, in units of one code of the longest length. A
        // total above 2^limit can't be decoded. With limit 3, depths 1, 2, 3, 4, 4 fold to 1, 2,
        // 3, 3, 3 and use 4 + 2 + 3 = 9 of 8.
        std::uint64_t total = 0;
        for (std::size_t l = 1; l <= max_length; ++l) total += std::uint64_t{count[l]} << (max_length - l);
        while (total > (std::uint64_t{1} << max_length)) {
            // Each round drops one longest code and splits a shorter one into two codes a bit
            // longer. The number of codes stays the same and the total falls by exactly 1. In the
            // example the code of length 2 goes, leaving 1, 3, 3, 3, 3, which use 8.
            --count[max_length];
            for (std::size_t l = max_length - 1; l > 0; --l) {
                if (count[l] > 0) {
                    --count[l];
                    count[l + 1] += 2;
                    break;
                }
            }
            --total;
        }
    }
    // The least frequent first: they take the longest codes.
    std::size_t next = 0;
    for (std::size_t l = count.size(); l-- > 1;) {
        for (std::size_t k = 0; k < count[l]; ++k) lengths[static_cast<std::size_t>(used[next++])] = static_cast<int>(l);
    }
    return lengths;
}

struct Code {
    std::uint32_t bits = 0;  // bit-reversed, to go out first bit first
    int length = 0;
};

// Huffman codes are read from their top bit while the output fills from the low bit, so 110 has to
// be stored as 011.
std::uint32_t reversed(std::uint32_t code, int length)
{
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return r;
}

// The canonical codes of a set of lengths, as RFC 1951 assigns them.
std::vector<Code> canonical(const std::vector<int>& lengths)
{
    std::array<std::uint32_t, 17> count{};
    for (int l : lengths) ++count[static_cast<std::size_t>(l)];
    // Symbols without a code must not shift the first code of length 1.
    count[0] = 0;
    std::array<std::uint32_t, 17> next{};
    std::uint32_t code = 0;
    for (std::size_t l = 1; l <= 16; ++l) {
        // Lengths 2, 1, 3, 3 give the first codes 0, 10 and 110 for lengths 1, 2 and 3. Symbols of
        // equal length then take consecutive codes in symbol order.
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<Code> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (l > 0) codes[s] = {reversed(next[static_cast<std::size_t>(l)]++, l), l};
    }
    return codes;
}

std::vector<int> fixed_literal_lengths()
{
    std::vector<int> lengths(288);
    // Symbols 286 and 287 are never emitted but must be counted: without them the 9-bit codes
    // would start at a different value.
    for (std::size_t s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return lengths;
}

// A code-length code symbol (0 to 18) with its repeat count's extra bits.
struct LengthSymbol {
    int symbol;
    // The repeat count less the smallest count the symbol can express, so 0 means 11 zeros for
    // symbol 18.
    std::uint32_t extra;
    int extra_length;
};

// The lengths as the code-length code sends them: runs of zeros as 17 and 18, runs of another
// length as that length once and 16 for up to six more.
std::vector<LengthSymbol> run_length(const std::vector<int>& lengths)
{
    std::vector<LengthSymbol> out;
    for (std::size_t i = 0; i < lengths.size();) {
        const int l = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            // 150 zeros become 138 and 12, sent as symbol 18 twice with extras 127 and 1. At most
            // 10 are left afterwards, which one symbol 17 can hold.
            while (run >= 11) {
                const std::size_t n = std::min<std::size_t>(run, 138);
                out.push_back({18, static_cast<std::uint32_t>(n - 11), 7});
                run -= n;
            }
            if (run >= 3) {
                out.push_back({17, static_cast<std::uint32_t>(run - 3), 3});
                run = 0;
            }
            for (; run > 0; --run) out.push_back({0, 0, 0});
            continue;
        }
        // Symbol 16 repeats the length before it, so that length has to be sent first. Nine 8s
        // become one 8, a 16 for six more, and two plain 8s.
        out.push_back({l, 0, 0});
        --run;
        while (run >= 3) {
            const std::size_t n = std::min<std::size_t>(run, 6);
            out.push_back({16, static_cast<std::uint32_t>(n - 3), 2});
            run -= n;
        }
        for (; run > 0; --run) out.push_back({l, 0, 0});
    }
    return out;
}

}  // namespace

Deflater::Deflater(std::vector<unsigned char>& out) : out_(out) {}

void Deflater::literal(unsigned char byte)
{
    tokens_.push_back(byte);
    if (tokens_.size() == kBlockTokens) flush_block(false);
}

void Deflater::match(unsigned length, unsigned distance)
{
    // The length must be from 3 to 258 and the distance from 1 to 32768. Length 258 at distance 1
    // is stored as 0x81020000.
    tokens_.push_back(kMatch | (length << 16) | (distance - 1));
    if (tokens_.size() == kBlockTokens) flush_block(false);
}

void Deflater::finish()
{
    // Runs even with nothing queued, because the stream needs a final block. An empty stream comes
    // out as the two bytes 03 00.
    flush_block(true);
    if (bit_count_ > 0) out_.push_back(static_cast<unsigned char>(bits_));
    bits_ = 0;
    bit_count_ = 0;
}

void Deflater::flush_block(bool last)
{
    const Symbols& sym = symbols();
    std::array<std::uint32_t, kLiteralLengths> literal_freq{};
    std::array<std::uint32_t, kDistances> distance_freq{};
    for (const std::uint32_t t : tokens_) {
        if ((t & kMatch) == 0) {
            ++literal_freq[t];
        } else {
            ++literal_freq[257 + sym.length[(t >> 16) & 0x1FF]];
            ++distance_freq[sym.of_distance((t & 0xFFFF) + 1)];
        }
    }
    // Each block ends with this symbol once, so it always needs a code, even when there are no
    // tokens.
    literal_freq[kEndOfBlock] = 1;
    const std::vector<int> literal_lengths = code_lengths(literal_freq.data(), kLiteralLengths, 15);
    const std::vector<int> distance_lengths = code_lengths(distance_freq.data(), kDistances, 15);
    std::size_t literal_count = kLiteralLengths;
    while (literal_count > 257 && literal_lengths[literal_count - 1] == 0) --literal_count;
    // At least one distance length has to be sent, so a block without matches sends a single zero.
    std::size_t distance_count = kDistances;
    while (distance_count > 1 && distance_lengths[distance_count - 1] == 0) --distance_count;
    // Both sets are joined before the runs are counted, as a run may cross from the literals into
    // the distances.
    std::vector<int> all(literal_lengths.begin(), literal_lengths.begin() + static_cast<long>(literal_count));
    all.insert(all.end(), distance_lengths.begin(), distance_lengths.begin() + static_cast<long>(distance_count));
    const std::vector<LengthSymbol> header = run_length(all);
    std::array<std::uint32_t, 19> length_freq{};
    for (const LengthSymbol& s : header) ++length_freq[static_cast<std::size_t>(s.symbol)];
    const std::vector<int> length_lengths = code_lengths(length_freq.data(), 19, 7);
    std::size_t order_count = 19;
    while (order_count > 4 && length_lengths[static_cast<std::size_t>(kCodeLengthOrder[order_count - 1])] == 0) --order_count;

    // What each choice costs in bits: the block's own codes with their header, or the fixed ones.
    static const std::vector<int> fixed_literals = fixed_literal_lengths();
    // The two 5-bit counts and the 4-bit count, then 3 bits for each code-length code length sent.
    std::uint64_t dynamic_bits = 5 + 5 + 4 + 3 * order_count;
    for (const LengthSymbol& s : header) dynamic_bits += static_cast<std::uint64_t>(length_lengths[static_cast<std::size_t>(s.symbol)] + s.extra_length);
    std::uint64_t fixed_bits = 0;
    std::uint64_t extra_bits = 0;
    for (std::size_t s = 0; s < kLiteralLengths; ++s) {
        dynamic_bits += std::uint64_t{literal_freq[s]} * static_cast<std::uint64_t>(literal_lengths[s]);
        fixed_bits += std::uint64_t{literal_freq[s]} * static_cast<std::uint64_t>(fixed_literals[s]);
        if (s >= 257) extra_bits += std::uint64_t{literal_freq[s]} * static_cast<std::uint64_t>(kLengthExtra[s - 257]);
    }
    for (std::size_t s = 0; s < kDistances; ++s) {
        dynamic_bits += std::uint64_t{distance_freq[s]} * static_cast<std::uint64_t>(distance_lengths[s]);
        fixed_bits += std::uint64_t{distance_freq[s]} * 5;
        extra_bits += std::uint64_t{distance_freq[s]} * static_cast<std::uint64_t>(kDistanceExtra[s]);
    }
    // A tie goes to the fixed codes. The 3 bits that open a block are left out of both sums, since
    // either choice pays them.
    const bool dynamic = dynamic_bits < fixed_bits;

    const auto put = [this](std::uint32_t bits, int count) {
        // The value must have no bits set above its count, or they would corrupt what follows.
        // Fewer than 8 bits are pending between calls, so the 64-bit buffer has ample room.
        bits_ |= std::uint64_t{bits} << bit_count_;
        bit_count_ += count;
        while (bit_count_ >= 8) {
            out_.push_back(static_cast<unsigned char>(bits_));
            bits_ >>= 8;
            bit_count_ -= 8;
        }
    };
    put(last ? 1u : 0u, 1);
    put(dynamic ? 2u : 1u, 2);
    std::vector<Code> literal_codes;
    std::vector<Code> distance_codes;
    if (dynamic) {
        put(static_cast<std::uint32_t>(literal_count - 257), 5);
        put(static_cast<std::uint32_t>(distance_count - 1), 5);
        put(static_cast<std::uint32_t>(order_count - 4), 4);
        // The order puts rarely used lengths last, so the zeros trimmed from its end are the ones
        // left out here.
        for (std::size_t i = 0; i < order_count; ++i) put(static_cast<std::uint32_t>(length_lengths[static_cast<std::size_t>(kCodeLengthOrder[i])]), 3);
        const std::vector<Code> length_codes = canonical(length_lengths);
        for (const LengthSymbol& s : header) {
            const Code& c = length_codes[static_cast<std::size_t>(s.symbol)];
            put(c.bits, c.length);
            if (s.extra_length > 0) put(s.extra, s.extra_length);
        }
        literal_codes = canonical(literal_lengths);
        distance_codes = canonical(distance_lengths);
    } else {
        literal_codes = canonical(fixed_literals);
        distance_codes = canonical(std::vector<int>(kDistances, 5));
    }
    for (const std::uint32_t t : tokens_) {
        if ((t & kMatch) == 0) {
            put(literal_codes[t].bits, literal_codes[t].length);
            continue;
        }
        const unsigned length = (t >> 16) & 0x1FF;
        const unsigned distance = (t & 0xFFFF) + 1;
        const unsigned ls = sym.length[length];
        const Code& lc = literal_codes[257 + ls];
        put(lc.bits, lc.length);
        if (kLengthExtra[ls] > 0) put(length - kLengthBase[ls], kLengthExtra[ls]);
        const unsigned ds = sym.of_distance(distance);
        const Code& dc = distance_codes[ds];
        put(dc.bits, dc.length);
        // Distance 300 has symbol 16 with base 257, so the remainder 43 goes out in 7 bits.
        if (kDistanceExtra[ds] > 0) put(distance - kDistanceBase[ds], kDistanceExtra[ds]);
    }
    put(literal_codes[kEndOfBlock].bits, literal_codes[kEndOfBlock].length);
    (void)extra_bits;  // the same in both choices
    // Only the tokens are cleared; pending bits stay for the next block or for finishing.
    tokens_.clear();
}

void Adler32::bytes(const unsigned char* data, std::size_t length)
{
    // 5552 bytes at most between reductions keep the sums within 32 bits' reach of 64.
    while (length > 0) {
        const std::size_t n = std::min<std::size_t>(length, 5552);
        for (std::size_t i = 0; i < n; ++i) {
            a_ += data[i];
            // Uses the sum that already includes this byte, so the two additions can't be swapped.
            b_ += a_;
        }
        a_ %= kAdlerBase;
        b_ %= kAdlerBase;
        data += n;
        length -= n;
    }
}

void Adler32::run(unsigned char byte, std::uint64_t count)
{
    // count copies of v add count*v to a, and count*a + v*count(count+1)/2 to b.
    const std::uint64_t k = count % kAdlerBase;
    // Whichever of count and count + 1 is even is halved before any reduction, as halving a
    // remainder would give a wrong result. Reducing both factors first keeps the product well
    // within 64 bits.
    const std::uint64_t triangle = count % 2 == 0 ? (count / 2 % kAdlerBase) * ((count + 1) % kAdlerBase) % kAdlerBase
                                                  : (count % kAdlerBase) * ((count + 1) / 2 % kAdlerBase) % kAdlerBase;
    // Must come before a is updated, since the formula needs the old value. From a = 1 and b = 0,
    // three bytes of 2 give b = 3 * 1 + 2 * 6 = 15 and then a = 7, the same as adding them one at
    // a time.
    b_ = (b_ + k * a_ + std::uint64_t{byte} * triangle) % kAdlerBase;
    a_ = (a_ + k * byte) % kAdlerBase;
}

}  // namespace tools
