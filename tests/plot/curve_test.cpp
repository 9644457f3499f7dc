/*
 * Pins the curve's constants and the device points that ComputeCurve derives from a panel
 * rectangle. The helper writes the panel to the global clientRect, runs the computation and copies
 * the points out of the global plotState. Results are exact integers, so a change in rounding or
 * in the order of the arithmetic can show up as a moved point.
 */
#include "plot/curve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// Returns a copy, so a result stays valid after a later call overwrites plotState.curvePoints.
std::vector<DevicePoint> CurveFor(DeviceRect panel)
{
    clientRect = panel;
    ComputeCurve();
    return {std::begin(plotState.curvePoints), std::end(plotState.curvePoints)};
}

void ExpectPoints(const std::vector<DevicePoint>& actual, const std::vector<DevicePoint>& expected)
{
    // A size mismatch leaves this helper at once, before the loop could index past the shorter
    // vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << "point " << i;
    }
}

TEST(CurveConstants, HaveTheirBitPatterns)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kWorldXMin), 0xBDB851ECu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kWorldXMax), 0x40CB3333u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kWorldYMin), 0xBF8B851Fu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kWorldYMax), 0x3F8B851Fu);
    // Three float steps below the float nearest to two pi, which is 0x40C90FDB.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kSampleSpan), 0x40C90FD8u);
    EXPECT_EQ(kSampleDivisor, 19.0f);
    EXPECT_EQ(kWorldXMin, -0.09f);
    EXPECT_EQ(kSampleSpan, 6.283184f);
}

TEST(ComputeCurve, PanelOf420By140Client)
{
    // Point 0 has world x 0: the scale is 400 / 6.44 = 62.11, so x = 10 + 0.09 * 62.11 = 15.59,
    // cut to 15. Its y is the middle of 10 and 130.
    ExpectPoints(CurveFor({10, 10, 410, 130}),
                 {{15, 70}, {36, 52}, {56, 36}, {77, 23}, {97, 16}, {118, 15}, {138, 19},
                  {159, 29}, {179, 43}, {200, 60}, {220, 79}, {241, 96}, {262, 110},
                  {282, 120}, {303, 124}, {323, 123}, {344, 116}, {364, 103}, {385, 87},
                  {405, 70}});
}

TEST(ComputeCurve, PanelOf384By96Client)
{
    ExpectPoints(CurveFor({10, 10, 374, 86}),
                 {{15, 48}, {33, 36}, {52, 26}, {71, 18}, {89, 14}, {108, 13}, {127, 16},
                  {145, 22}, {164, 31}, {183, 42}, {202, 53}, {220, 64}, {239, 73},
                  {258, 79}, {276, 82}, {295, 81}, {314, 77}, {332, 69}, {351, 59},
                  {370, 48}});
}

TEST(ComputeCurve, SetsViewportAndWorldWindow)
{
    CurveFor({10, 10, 374, 86});
    EXPECT_EQ(plotState.viewport.left, 10);
    EXPECT_EQ(plotState.viewport.top, 10);
    EXPECT_EQ(plotState.viewport.right, 374);
    EXPECT_EQ(plotState.viewport.bottom, 86);
    EXPECT_EQ(plotState.worldWindow.xMin, kWorldXMin);
    EXPECT_EQ(plotState.worldWindow.xMax, kWorldXMax);
    EXPECT_EQ(plotState.worldWindow.yMin, kWorldYMin);
    EXPECT_EQ(plotState.worldWindow.yMax, kWorldYMax);
}

TEST(ComputeCurve, RepeatsExactlyAndRewritesAllPointsAfterAResize)
{
    const auto first = CurveFor({10, 10, 410, 130});
    ExpectPoints(CurveFor({10, 10, 410, 130}), first);
    const auto resized = CurveFor({10, 10, 374, 86});
    // A point left over from the first panel would equal its old value; point 1, for instance,
    // must go from (36, 52) to (33, 36).
    for (std::size_t i = 1; i < resized.size(); ++i) {
        EXPECT_FALSE(resized[i].x == first[i].x && resized[i].y == first[i].y) << "point " << i;
    }
}

TEST(ComputeCurve, InvertedPanelIsMirrored)
{
    // A 10 x 10 client area: the panel runs from (10, 10) back to (0, 0).
    const auto points = CurveFor({10, 10, 0, 0});
    EXPECT_EQ(points.front().x, 9);
    EXPECT_EQ(points.front().y, 5);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Neighbours are only about 0.51 pixels apart here, so after truncation two of them can
        // share a column; hence LE and not LT.
        EXPECT_LE(points[i].x, points[i - 1].x) << "x runs right to left, point " << i;
    }
    // The sine's maximum now lies below the axis: y grows downward on the device.
    EXPECT_GT(points[5].y, points[0].y);
    // Samples 5 and 14 lie next to the sine's maximum and minimum.
    EXPECT_LT(points[14].y, points[0].y);
}

}  // namespace
