#include "win32/gdi/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace win32::gdi {
namespace {

struct QuotientRemainder {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// (a * b + c) / d for values whose product needs up to 66 bits (far-out coordinates), without
// a 128-bit type, which 32-bit x86 lacks. Products that fit 64 bits, the usual case, take one
// division; the rest a schoolbook long division. The quotient fits 64 bits where used here.
QuotientRemainder multiply_add_divide(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d)
{
    if (b == 0 || a <= (UINT64_MAX - c) / b) {
        const std::uint64_t n = a * b + c;
        return {n / d, n % d};
    }
    // The 128-bit product from 32-bit halves, then c added.
    const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const std::uint64_t low = a_lo * b_lo;
    const std::uint64_t mid1 = a_hi * b_lo;
    const std::uint64_t mid2 = a_lo * b_hi;
    const std::uint64_t mid = (low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
    std::uint64_t hi = a_hi * b_hi + (mid1 >> 32) + (mid2 >> 32) + (mid >> 32);
    std::uint64_t lo = (mid << 32) | (low & 0xFFFFFFFFu);
    lo += c;
    hi += lo < c ? 1 : 0;
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | (((bit >= 64 ? hi >> (bit - 64) : lo >> bit)) & 1u);
        quotient <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    return {quotient, remainder};
}

}  // namespace

// Fills larger than a typical last-level cache bypass it: plain stores would first read every
// line they overwrite, doubling the memory traffic of a big fill. (What sysconf reports for the
// cache size is unreliable on virtual machines, so this is a fixed figure.)
constexpr std::size_t kStreamingFillBytes = std::size_t{16} << 20;

#if defined(__SSE2__)
// Only whole cache lines are streamed: a partly written line would be read back from memory
// to be merged, which costs more than the plain stores that fill the ends of each row. The code
// starts a cache line of its own: where the loop fell in memory swung its speed 1.5 to 3
// times between builds that differed only in code placement (measured on an x86-64 server).
__attribute__((aligned(64))) void stream_row(Pixel* begin, Pixel* end, Pixel color)
{
    constexpr std::uintptr_t kLine = 64;
    while (begin < end && (reinterpret_cast<std::uintptr_t>(begin) & (kLine - 1)) != 0) *begin++ = color;
    const __m128i four = _mm_set1_epi32(static_cast<int>(color));
    for (; end - begin >= 16; begin += 16) {
        auto* line = reinterpret_cast<__m128i*>(begin);
        _mm_stream_si128(line, four);
        _mm_stream_si128(line + 1, four);
        _mm_stream_si128(line + 2, four);
        _mm_stream_si128(line + 3, four);
    }
    while (begin < end) *begin++ = color;
}
#endif

namespace {

// Device rows from `area` (device pixels, inside the framebuffer) in one colour.
void fill_device(Framebuffer& fb, const Rect& area, Pixel color)
{
    if (area.empty()) return;
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
#if defined(__SSE2__)
    if (bytes >= kStreamingFillBytes) {
        for (int y = area.top; y < area.bottom; ++y) stream_row(fb.row(y) + area.left, fb.row(y) + area.right, color);
        _mm_sfence();
        return;
    }
#endif
    (void)bytes;
    for (int y = area.top; y < area.bottom; ++y) {
        Pixel* row = fb.row(y);
        std::fill(row + area.left, row + area.right, color);
    }
}

}  // namespace

void fill_rect(Framebuffer& fb, const Rect& rect, const Rect& clip, Pixel color)
{
    fill_device(fb, intersect(to_device(intersect(rect, clip), fb.scale), fb.device_bounds()), color);
}

void fill_framed_rect(Framebuffer& fb, const Rect& outer, const Rect& inner, const Rect& clip, Pixel outer_color,
                      Pixel inner_color)
{
    const Rect area = intersect(to_device(intersect(outer, clip), fb.scale), fb.device_bounds());
    if (area.empty()) return;
    const Rect middle = intersect(to_device(inner, fb.scale), area);
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
    (void)bytes;  // only streaming fills, where there are any, look at it
    auto run = [&](Pixel* begin, Pixel* end, Pixel color) {
        if (begin >= end) return;
#if defined(__SSE2__)
        if (bytes >= kStreamingFillBytes) {
            stream_row(begin, end, color);
            return;
        }
#endif
        std::fill(begin, end, color);
    };
    for (int y = area.top; y < area.bottom; ++y) {
        Pixel* row = fb.row(y);
        if (middle.empty() || y < middle.top || y >= middle.bottom) {
            run(row + area.left, row + area.right, outer_color);
            continue;
        }
        run(row + area.left, row + middle.left, outer_color);
        run(row + middle.left, row + middle.right, inner_color);
        run(row + middle.right, row + area.right, outer_color);
    }
#if defined(__SSE2__)
    if (bytes >= kStreamingFillBytes) _mm_sfence();
#endif
}

namespace {

// A dot of `width` pixels across, centred on (x, y) (up and left of centre for an even width),
// inside `area`: round, or a square where a one-pixel pen is drawn at a larger scale.
void draw_dot(Framebuffer& fb, std::int64_t x, std::int64_t y, int width, bool square, const Rect& area, Pixel color)
{
    const int low = (width - 1) / 2;
    const int high = width / 2;
    const std::int64_t shift = width % 2 == 0 ? 1 : 0;  // centre at the half pixel for even widths
    for (int dy = -low; dy <= high; ++dy) {
        const std::int64_t py = y + dy;
        if (py < area.top || py >= area.bottom) continue;
        for (int dx = -low; dx <= high; ++dx) {
            const std::int64_t px = x + dx;
            const std::int64_t ex = 2 * dx - shift;
            const std::int64_t ey = 2 * dy - shift;
            if (px < area.left || px >= area.right) continue;
            if (!square && ex * ex + ey * ey > std::int64_t{width} * width) continue;
            fb.row(static_cast<int>(py))[px] = color;
        }
    }
}

// The device pixel a pen `width` device pixels wide is centred on for logical coordinate v:
// its span of `width` pixels is the one nearest to centring on the logical pixel's centre.
std::int64_t pen_centre(std::int64_t v, int width, Scale s)
{
    const std::int64_t first = detail::floor_div((2 * v + 1) * s.num - std::int64_t{width} * s.den + s.den, 2 * std::int64_t{s.den});
    return first + (width - 1) / 2;
}

}  // namespace

void draw_segment(Framebuffer& fb, Point from, Point to, Point origin, const Rect& clip, Pixel color, const PenStroke& stroke,
                  int* phase)
{
    const int start_phase = phase != nullptr ? *phase : 0;
    const std::int64_t logical_steps =
        std::max(std::llabs(std::int64_t{to.x} - from.x), std::llabs(std::int64_t{to.y} - from.y));
    if (phase != nullptr && stroke.period > 0) *phase = static_cast<int>((start_phase + logical_steps) % stroke.period);
    const Scale scale = fb.scale;
    const int logical_width = std::max(stroke.width, 1);
    const int wide = device_width(logical_width, scale);
    const bool square = logical_width == 1;
    // A wide pen's dots reach past the line: the steps are clipped to the area grown by them.
    const Rect area = intersect(to_device(clip, scale), fb.device_bounds());
    if (area.empty()) return;
    const Rect reach = wide > 1 ? Rect{area.left - wide, area.top - wide, area.right + wide, area.bottom + wide} : area;

    const std::int64_t from_x = pen_centre(std::int64_t{from.x} + origin.x, wide, scale);
    const std::int64_t from_y = pen_centre(std::int64_t{from.y} + origin.y, wide, scale);
    const std::int64_t dx = pen_centre(std::int64_t{to.x} + origin.x, wide, scale) - from_x;
    const std::int64_t dy = pen_centre(std::int64_t{to.y} + origin.y, wide, scale) - from_y;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t length = x_major ? std::llabs(dx) : std::llabs(dy);
    if (length == 0) return;
    const std::int64_t minor_length = x_major ? std::llabs(dy) : std::llabs(dx);
    const std::int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t major_start = x_major ? from_x : from_y;
    const std::int64_t minor_start = x_major ? from_y : from_x;
    const std::int64_t clip_lo = x_major ? reach.left : reach.top;
    const std::int64_t clip_hi = x_major ? reach.right : reach.bottom;  // exclusive

    // Steps k = 0 .. length-1 whose major coordinate lies inside the clip.
    std::int64_t k_first = 0;
    std::int64_t k_last = length - 1;
    if (major_step > 0) {
        k_first = std::max(k_first, clip_lo - major_start);
        k_last = std::min(k_last, clip_hi - 1 - major_start);
    } else {
        k_first = std::max(k_first, major_start - (clip_hi - 1));
        k_last = std::min(k_last, major_start - clip_lo);
    }
    if (k_first > k_last) return;

    // The minor offset at step k is k * minor / length rounded to nearest. Ties go to the top or
    // left pixel: toward the smaller coordinate, which is the larger offset when the minor axis
    // runs backwards (octants 3, 5, 6 and 8 take that bias).
    const bool tie_up = minor_step < 0;
    const std::int64_t twice_length = 2 * length;
    const QuotientRemainder start = multiply_add_divide(
        static_cast<std::uint64_t>(2 * k_first), static_cast<std::uint64_t>(minor_length),
        static_cast<std::uint64_t>(length - (tie_up ? 0 : 1)), static_cast<std::uint64_t>(twice_length));
    std::int64_t offset = static_cast<std::int64_t>(start.quotient);
    std::int64_t remainder = static_cast<std::int64_t>(start.remainder);

    for (std::int64_t k = k_first; k <= k_last; ++k) {
        const std::int64_t major = major_start + major_step * k;
        const std::int64_t minor = minor_start + minor_step * offset;
        const std::int64_t x = x_major ? major : minor;
        const std::int64_t y = x_major ? minor : major;
        // Dashes are counted in logical pixels: step k of the device line is that far along them.
        const std::int64_t logical_k = length == logical_steps ? k : k * logical_steps / length;
        const bool on = stroke.period <= 0 || logical_width > 1 ||
                        ((stroke.pattern >> ((start_phase + logical_k) % stroke.period)) & 1) != 0;
        if (!on) {
        } else if (wide > 1) {
            draw_dot(fb, x, y, wide, square, area, color);
        } else if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
            fb.row(static_cast<int>(y))[x] = color;
        }
        remainder += 2 * minor_length;
        if (remainder >= twice_length) {
            remainder -= twice_length;
            ++offset;
        }
    }
}

}  // namespace win32::gdi
