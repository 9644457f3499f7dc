/*
 * Checks the GDI drawing calls pixel by pixel against an in-memory framebuffer. The fixture opens
 * a DC whose origin and clip are inset, so a call that ignores either one lights the wrong pixels.
 * Tests draw in DC coordinates and read the buffer back in framebuffer coordinates, 4 further
 * along each axis unless a test opens its own DC. A pen is created, selected, used, swapped for
 * the previous one and then deleted, because a selected pen refuses deletion.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "win32/control.h"
#include "win32/gdi/dc.h"

namespace {

using win32::gdi::Framebuffer;
using win32::gdi::rgb;

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::reset();
        fb = std::make_shared<Framebuffer>(32, 32);
        // The DC's (0, 0) sits at (4, 4) and it may draw only inside (4, 4)-(20, 20).
        hdc = win32::gdi::open_dc(fb, {4, 4}, {4, 4, 20, 20});
    }
    void TearDown() override
    {
        win32::gdi::close_dc(hdc);
        win32::reset();
    }

    // Scans the whole buffer, not just the clip, so comparing the result with an expected set also
    // catches pixels drawn outside the DC.
    std::set<std::pair<int, int>> painted(win32::gdi::Pixel color) const
    {
        std::set<std::pair<int, int>> pixels;
        for (int y = 0; y < fb->height; ++y)
            for (int x = 0; x < fb->width; ++x)
                if (fb->at(x, y) == color) pixels.insert({x, y});
        return pixels;
    }

    std::shared_ptr<Framebuffer> fb;
    HDC hdc = nullptr;
};

TEST_F(GdiTest, StockBrushesHaveTheirDocumentedColours)
{
    const std::pair<int, win32::gdi::Pixel> brushes[] = {
        {WHITE_BRUSH, rgb(255, 255, 255)}, {LTGRAY_BRUSH, rgb(192, 192, 192)}, {GRAY_BRUSH, rgb(128, 128, 128)},
        {DKGRAY_BRUSH, rgb(64, 64, 64)},   {BLACK_BRUSH, rgb(0, 0, 0)},
    };
    for (const auto& [stock, color] : brushes) {
        const RECT cell{0, 0, 1, 1};
        // Seeded with a colour that matches none of the brushes, so a fill that reports success
        // without drawing still fails.
        fb->row(4)[4] = 0x123456;
        ASSERT_NE(FillRect(hdc, &cell, static_cast<HBRUSH>(GetStockObject(stock))), 0);
        EXPECT_EQ(fb->at(4, 4), color) << "stock object " << stock;
    }
    // Index 9 falls in the gap between NULL_PEN (8) and OEM_FIXED_FONT (10), where no stock object
    // is defined.
    EXPECT_EQ(GetStockObject(9), nullptr);
}

TEST_F(GdiTest, FillRectRules)
{
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const win32::gdi::Pixel ink = rgb(255, 255, 255);
    struct Case {
        RECT rect;
        int columns_from, columns_to, rows_from, rows_to;  // inclusive, DC coordinates; from > to: none
    };
    // The second corner is excluded, whichever way round the corners come: 1 to 3 fills columns 1
    // and 2, while 10 to 5 fills 10 down to 6 and leaves out 5.
    const Case cases[] = {
        {{1, 1, 3, 2}, 1, 2, 1, 1},
        {{10, 1, 5, 2}, 6, 10, 1, 1},  // inverted: mirrored
        {{1, 5, 2, 2}, 1, 1, 3, 5},
        {{3, 3, 3, 9}, 1, 0, 1, 0},    // empty
        {{-50, 2, 50, 3}, 0, 15, 2, 2},  // clipped to the DC
    };
    for (const Case& c : cases) {
        std::fill(fb->pixels.begin(), fb->pixels.end(), 0);
        FillRect(hdc, &c.rect, white);
        std::set<std::pair<int, int>> expected;
        // With from greater than to, the loops run zero times and the expected set stays empty.
        for (int y = c.rows_from; y <= c.rows_to; ++y)
            for (int x = c.columns_from; x <= c.columns_to; ++x) expected.insert({x + 4, y + 4});
        EXPECT_EQ(painted(ink), expected) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                          << c.rect.bottom;
    }
}

TEST_F(GdiTest, PenLifecycleIsCounted)
{
    const std::size_t start = win32::live_gdi_objects();
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00F0CAA6);
    EXPECT_EQ(win32::live_gdi_objects(), start + 1);
    HGDIOBJ previous = SelectObject(hdc, pen);
    EXPECT_EQ(previous, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen)) << "a selected pen stays alive";
    // Putting the old pen back releases the created one, so the DeleteObject that failed above now
    // succeeds.
    EXPECT_EQ(SelectObject(hdc, previous), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(win32::live_gdi_objects(), start);
    EXPECT_FALSE(DeleteObject(pen)) << "a deleted handle names nothing";
    EXPECT_TRUE(DeleteObject(GetStockObject(DKGRAY_BRUSH)));
    const RECT unit{0, 0, 1, 1};
    EXPECT_NE(FillRect(hdc, &unit, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH))), 0)
        << "deleting a stock object is harmless";
}

TEST_F(GdiTest, PolylineUsesThePenColourAndNeverLightsItsLastPoint)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00F0CAA6);  // red 166, green 202, blue 240
    HGDIOBJ previous = SelectObject(hdc, pen);
    // The first segment lights x 0 to 2; the second starts at the shared corner (3, 0) and stops
    // at y 2, so the end (3, 3), framebuffer (7, 7), stays dark.
    const POINT points[] = {{0, 0}, {3, 0}, {3, 3}};
    EXPECT_TRUE(Polyline(hdc, points, 3));
    EXPECT_EQ(painted(rgb(166, 202, 240)),
              (std::set<std::pair<int, int>>{{4, 4}, {5, 4}, {6, 4}, {7, 4}, {7, 5}, {7, 6}}));
    EXPECT_FALSE(Polyline(hdc, points, 1));
    EXPECT_FALSE(Polyline(hdc, nullptr, 3));
    DeleteObject(SelectObject(hdc, previous));
}

TEST_F(GdiTest, PolylineIsClippedToTheDc)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0x000000FF);
    HGDIOBJ previous = SelectObject(hdc, pen);
    const POINT points[] = {{-10, 2}, {40, 2}};
    Polyline(hdc, points, 2);
    const auto lit = painted(rgb(255, 0, 0));
    EXPECT_EQ(lit.size(), 16u);
    EXPECT_TRUE(lit.count({4, 6}) && lit.count({19, 6}) && !lit.count({20, 6}) && !lit.count({3, 6}));
    DeleteObject(SelectObject(hdc, previous));
}

// A dashed pen's pattern runs on across the segments of one polyline; a wide pen draws round
// dots of its width, solid whatever its style, and stays inside the clip.
TEST_F(GdiTest, PensDrawTheirWidthAndDashes)
{
    const auto row = [&](int y, int from, int to, win32::gdi::Pixel color) {
        std::string lit;
        for (int x = from; x < to; ++x) lit += fb->at(x, y) == color ? '#' : '.';
        return lit;
    };
    win32::reset();
    // The fixture's clip is 16 pixels wide, too narrow for the 32-pixel patterns below.
    fb = std::make_shared<Framebuffer>(64, 16);
    win32::gdi::close_dc(hdc);
    hdc = win32::gdi::open_dc(fb, {0, 0}, {0, 0, 64, 16});
    const win32::gdi::Pixel red = rgb(255, 0, 0);
    struct Case {
        int style;
        const char* row;  // 32 pixels, the line from x 0 to 16 and on to 32
    };
    // The dash is 18 on and 6 off, so it crosses the joint at x 16: a pattern restarted there
    // would stay lit through the gap at 18 to 23.
    const Case cases[] = {
        {1 /* PS_DASH */, "##################......########"},
        {2 /* PS_DOT */, "###...###...###...###...###...##"},
        {3 /* PS_DASHDOT */, "#########......###......########"},
        {4 /* PS_DASHDOTDOT */, "#########...###...###...########"},
    };
    for (const Case& c : cases) {
        HPEN pen = CreatePen(c.style, 1, 0x000000FF);
        HGDIOBJ previous = SelectObject(hdc, pen);
        RECT all{0, 0, 64, 16};
        FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        const POINT points[] = {{0, 2}, {16, 2}, {32, 2}};
        Polyline(hdc, points, 3);
        EXPECT_EQ(row(2, 0, 32, red), c.row) << c.style;
        DeleteObject(SelectObject(hdc, previous));
    }
    // Five pixels wide, dashed style or not: five rows, the ends round.
    HPEN wide = CreatePen(1 /* PS_DASH */, 5, 0x000000FF);
    HGDIOBJ previous = SelectObject(hdc, wide);
    RECT all{0, 0, 64, 16};
    FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The dots are 3 pixels wide in their outer rows and 5 in the middle three. With the last
    // point left out they run from x 4 to 29, so the middle rows cover 2 to 31 and the outer rows
    // 3 to 30.
    const POINT line[] = {{4, 8}, {30, 8}};
    Polyline(hdc, line, 2);
    EXPECT_EQ(row(5, 0, 34, red), std::string(34, '.'));
    EXPECT_EQ(row(6, 0, 34, red), "...############################...");
    EXPECT_EQ(row(7, 0, 34, red), "..##############################..");
    EXPECT_EQ(row(8, 0, 34, red), "..##############################..");
    EXPECT_EQ(row(9, 0, 34, red), "..##############################..");
    EXPECT_EQ(row(10, 0, 34, red), "...############################...");
    EXPECT_EQ(row(11, 0, 34, red), std::string(34, '.'));
    // Clipped: a wide line along the top edge draws only inside.
    const POINT top[] = {{0, 0}, {40, 0}};
    Polyline(hdc, top, 2);
    // The first wide line covered rows 6 to 10, so ink in row 0 comes from this one.
    EXPECT_EQ(row(0, 0, 8, red), "########");
    DeleteObject(SelectObject(hdc, previous));
}

TEST_F(GdiTest, InvalidHandlesAreRefused)
{
    EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(SelectObject(hdc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    const RECT unit{0, 0, 1, 1};
    EXPECT_EQ(FillRect(hdc, &unit, nullptr), 0);
    // A live handle of the wrong kind: the cast satisfies the compiler, so FillRect itself has to
    // notice the pen.
    EXPECT_EQ(FillRect(hdc, &unit, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_PEN))), 0);
}

}  // namespace
