/*
 * Checks line and rectangle drawing pixel by pixel on in-memory framebuffers. The segment tests
 * draw one line in kInk and compare the lit coordinates with a written list, with a filtered
 * unclipped draw, or with positions from exact arithmetic. The plain fills are checked by
 * coordinates too, while the framed fill is held against two plain fills in a second framebuffer.
 */
#include "win32/gdi/raster.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace {

using win32::Point;
using win32::Rect;
using win32::gdi::Framebuffer;
using Pixels = std::set<std::pair<int, int>>;

constexpr win32::gdi::Pixel kInk = 0xABCDEF;

// Only exact kInk values count, so a pixel written in another colour does not show. The set tells
// neither drawing order nor repeated writes.
Pixels lit(const Framebuffer& fb)
{
    Pixels pixels;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            if (fb.at(x, y) == kInk) pixels.insert({x, y});
        }
    }
    return pixels;
}

// The origin is zero, so expected coordinates equal the segment's own.
Pixels segment(Point from, Point to, Rect clip = {0, 0, 64, 64})
{
    Framebuffer fb(64, 64);
    win32::gdi::draw_segment(fb, from, to, {0, 0}, clip, kInk);
    return lit(fb);
}

struct SegmentCase {
    const char* name;
    Point from, to;
    Pixels expected;
};

// Start pixel lit, end point excluded; a tie goes to the top (x-major) or left (y-major) pixel
// whichever way the segment is drawn.
const SegmentCase kSegments[] = {
    {"single step", {3, 3}, {4, 3}, {{3, 3}}},
    {"zero length", {3, 3}, {3, 3}, {}},
    {"right", {1, 2}, {5, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    {"left", {5, 2}, {1, 2}, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
    {"down", {2, 1}, {2, 4}, {{2, 1}, {2, 2}, {2, 3}}},
    {"up", {2, 4}, {2, 1}, {{2, 4}, {2, 3}, {2, 2}}},
    {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
    {"octant 1 tie", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
    {"octant 5 tie", {4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}},
    {"octant 8 tie", {0, 1}, {4, 0}, {{0, 1}, {1, 1}, {2, 0}, {3, 0}}},
    {"octant 4 tie", {4, 0}, {0, 1}, {{4, 0}, {3, 0}, {2, 0}, {1, 1}}},
    {"octant 2 tie", {0, 0}, {1, 4}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
    {"octant 6 tie", {1, 4}, {0, 0}, {{1, 4}, {1, 3}, {0, 2}, {0, 1}}},
    {"octant 3 tie", {1, 0}, {0, 4}, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
    {"octant 7 tie", {0, 4}, {1, 0}, {{0, 4}, {0, 3}, {0, 2}, {1, 1}}},
    {"shallow, no tie", {0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
};

TEST(DrawSegment, LightsThePixelsOfTheRules)
{
    for (const SegmentCase& c : kSegments) {
        EXPECT_EQ(segment(c.from, c.to), c.expected) << c.name;
    }
}

// The unclipped draw is the reference: clipping may drop pixels but must not move one. Restarting
// a line at the clip edge from a rounded position could shift its later pixels. Every end point
// lies outside the clip, so both ends are cut.
TEST(DrawSegment, ClippingKeepsExactlyThePixelsInside)
{
    const Rect clip{2, 1, 9, 5};
    for (const auto& [from, to] : {std::pair{Point{0, 0}, Point{20, 7}}, {Point{20, 7}, Point{0, 0}},
                                   {Point{5, -10}, Point{7, 30}}, {Point{-3, 3}, Point{30, 4}}}) {
        Pixels expected;
        for (const auto& p : segment(from, to)) {
            if (clip.contains({p.first, p.second})) expected.insert(p);
        }
        EXPECT_EQ(segment(from, to, clip), expected) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
    }
}

TEST(DrawSegment, FarOutCoordinatesDrawOnlyTheVisiblePart)
{
    const Pixels across = segment({INT_MIN, 10}, {INT_MAX, 10});
    EXPECT_EQ(across.size(), 64u);
    EXPECT_TRUE(across.count({0, 10}) && across.count({63, 10}));
    // A steep far-out line crosses the framebuffer in a narrow band, as its slope says.
    const Pixels steep = segment({0, INT_MIN}, {2, INT_MAX});
    // At y = 0 the line has gone 2^31 of its 2^32 - 1 rows, so x is about 2 * 0.5 = 1, and 63 more
    // rows do not leave that column.
    for (const auto& p : steep) EXPECT_EQ(p.first, 1) << p.second;
    EXPECT_EQ(steep.size(), 64u);
}

TEST(DrawSegment, StepsPastSixtyFourBitsOfProductStayExact)
{
    // The visible part lies 2^32 steps from the start, where step * slope needs 66 bits; the
    // pixels are those of the exact rule (worked out with exact integers beside the test).
    Framebuffer fb(64, 64);
    // Step 2^32 - 100 + x lands on framebuffer column x. The line is 2^32 - 1 wide but 2^32 - 13
    // high, so by then it lags almost 12 rows behind a true diagonal: starting 7 ahead gives y = x
    // - 5, and column 5 is the first with a visible row.
    win32::gdi::draw_segment(fb, {INT_MIN, INT_MIN + 7}, {INT_MAX, INT_MAX - 5}, {INT_MIN + 100, INT_MIN + 100},
                             fb.bounds(), kInk);
    Pixels expected;
    for (int x = 5; x < 64; ++x) expected.insert({x, x - 5});
    EXPECT_EQ(lit(fb), expected);
}

TEST(DrawSegment, OriginShiftsWithoutOverflow)
{
    Framebuffer fb(16, 16);
    win32::gdi::draw_segment(fb, {INT_MAX - 2, 3}, {INT_MAX, 3}, {-INT_MAX + 5, 0}, fb.bounds(), kInk);
    EXPECT_EQ(lit(fb), (Pixels{{3, 3}, {4, 3}}));
}

TEST(FillRect, IsHalfOpenAndClipped)
{
    Framebuffer fb(8, 8);
    win32::gdi::fill_rect(fb, {1, 2, 4, 3}, fb.bounds(), kInk);
    EXPECT_EQ(lit(fb), (Pixels{{1, 2}, {2, 2}, {3, 2}}));
    Framebuffer clipped(8, 8);
    // The clip reaches down to 9 but the framebuffer ends at 8, so only rows 6 and 7 remain.
    win32::gdi::fill_rect(clipped, {-5, -5, 50, 50}, {6, 6, 7, 9}, kInk);
    EXPECT_EQ(lit(clipped), (Pixels{{6, 6}, {6, 7}}));
}

TEST(FillFramedRect, IsTheOuterFillThenTheInnerOneInOnePass)
{
    struct Case {
        const char* name;
        int size;  // of the square framebuffer: 2100 makes fills that stream past the cache
        Rect outer, inner, clip;
    };
    const Case cases[] = {
        {"inside", 64, {0, 0, 64, 64}, {10, 10, 54, 54}, {0, 0, 64, 64}},
        {"touching the left and top", 64, {4, 4, 60, 60}, {4, 4, 30, 30}, {0, 0, 64, 64}},
        {"no inner part", 64, {0, 0, 64, 64}, {70, 70, 80, 80}, {0, 0, 64, 64}},
        {"clipped", 64, {0, 0, 64, 64}, {10, 10, 54, 54}, {5, 20, 40, 64}},
        {"odd edges", 64, {1, 3, 63, 61}, {7, 9, 33, 47}, {0, 0, 64, 64}},
        {"streamed", 2100, {0, 0, 2100, 2100}, {10, 10, 2090, 2090}, {0, 0, 2100, 2100}},
        {"streamed, unaligned", 2100, {3, 1, 2099, 2097}, {13, 11, 2087, 2081}, {0, 0, 2100, 2100}},
    };
    for (const Case& c : cases) {
        Framebuffer expected(c.size, c.size);
        Framebuffer actual(c.size, c.size);
        win32::gdi::fill_rect(expected, c.outer, c.clip, 0x111111);
        // The inner part is cut to the outer rectangle first, so one lying wholly outside, as in
        // "no inner part", must leave the outer colour alone.
        win32::gdi::fill_rect(expected, win32::intersect(c.inner, c.outer), c.clip, 0x222222);
        win32::gdi::fill_framed_rect(actual, c.outer, c.inner, c.clip, 0x111111, 0x222222);
        EXPECT_TRUE(actual.pixels == expected.pixels) << c.name;
    }
}

}  // namespace
