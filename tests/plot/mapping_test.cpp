/*
 * Tests the linear mapping from world to device coordinates in two stages. ComputeMapping turns
 * the viewport and world window in the global plotState into a scale and an offset per axis, and
 * WorldToDevice applies these and converts to integers. Some tests run both stages, while others
 * write the coefficients directly to isolate the conversion.
 */
#include "plot/mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "plot/curve.h"

namespace {

// The viewport and the window must both be in place before ComputeMapping, which reads them; Map
// then works from the resulting coefficients.
void SetUpMapping(DeviceRect viewport)
{
    plotState.viewport = viewport;
    plotState.worldWindow = {kWorldXMin, kWorldXMax, kWorldYMin, kWorldYMax};
    ComputeMapping();
}

DevicePoint Map(float x, float y)
{
    DevicePoint p{};
    WorldToDevice(x, y, p.x, p.y);
    return p;
}

// For the 400 x 120 panel, scaleX is 400 / 6.44 = 62.11 and scaleY is -120 / 2.18 = -55.05,
// negative because world y grows upward and device y downward.
struct CoefficientCase {
    DeviceRect viewport;
    double scaleX, offsetX, scaleY, offsetY;
};

// Expected values computed independently in IEEE double with the same operand order.
const CoefficientCase kCoefficientCases[] = {
    {{10, 10, 410, 130}, 0x1.f0e4f8838b06fp+5, 0x1.f2e1ca922152ap+3, -0x1.b85df106452afp+5, 70.0},
    {{10, 10, 374, 86}, 0x1.c42c85fcd2feap+5, 0x1.e2c8599e94157p+3, -0x1.16e629b72bce6p+5, 48.0},
    {{10, 10, 0, 0}, -0x1.8d83fa02d59f3p+0, 0x1.3b8727bc58c45p+3, 0x1.2593f6042e1cap+2, 5.0},
};

TEST(ComputeMapping, CoefficientsMatchToTheBit)
{
    for (const CoefficientCase& c : kCoefficientCases) {
        SetUpMapping(c.viewport);
        // The right edge differs in all the cases, so it is enough to name the failing one.
        SCOPED_TRACE(c.viewport.right);
        // EXPECT_EQ compares doubles exactly, so even a reordered operation that changes the last
        // bit fails.
        EXPECT_EQ(plotState.scaleX, c.scaleX);
        EXPECT_EQ(plotState.offsetX, c.offsetX);
        EXPECT_EQ(plotState.scaleY, c.scaleY);
        EXPECT_EQ(plotState.offsetY, c.offsetY);
    }
}

TEST(ComputeMapping, InvertedViewportReversesBothScales)
{
    SetUpMapping({10, 10, 0, 0});
    EXPECT_LT(plotState.scaleX, 0.0);
    EXPECT_GT(plotState.scaleY, 0.0);
}

struct MapCase {
    DeviceRect viewport;
    float x, y;
    DevicePoint expected;
};

// World yMax belongs to the viewport's top and yMin to its bottom. In the inverted row x comes to
// 9.86 and truncates to 9.
const MapCase kMapCases[] = {
    {{10, 10, 410, 130}, kWorldXMin, kWorldYMax, {10, 10}},
    {{10, 10, 410, 130}, kWorldXMin, kWorldYMin, {10, 130}},
    // The x sum lands a hair below 410 and truncation takes it down.
    {{10, 10, 410, 130}, kWorldXMax, kWorldYMin, {409, 130}},
    {{10, 10, 410, 130}, 0.0f, 0.0f, {15, 70}},
    {{10, 10, 374, 86}, kWorldXMax, kWorldYMin, {374, 86}},
    {{10, 10, 374, 86}, 0.0f, 0.0f, {15, 48}},
    {{10, 10, 0, 0}, 0.0f, 0.0f, {9, 5}},
};

TEST(WorldToDevice, WorkedExamples)
{
    for (const MapCase& c : kMapCases) {
        SetUpMapping(c.viewport);
        const DevicePoint p = Map(c.x, c.y);
        EXPECT_EQ(p.x, c.expected.x) << "viewport right " << c.viewport.right << " x " << c.x;
        EXPECT_EQ(p.y, c.expected.y) << "viewport right " << c.viewport.right << " y " << c.y;
    }
}

TEST(WorldToDevice, TruncatesTowardZero)
{
    // Identity scale with a fractional offset: 2.9 -> 2 and -0.7 -> 0, neither rounding nor floor.
    plotState.scaleX = 1.0;
    plotState.offsetX = 0.0;
    plotState.scaleY = 1.0;
    plotState.offsetY = 0.0;
    const DevicePoint p = Map(2.9f, -0.7f);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 0);
    // Here floor would give -3 for x, and rounding would give 1 for y.
    const DevicePoint q = Map(-2.9f, 0.7f);
    EXPECT_EQ(q.x, -2);
    EXPECT_EQ(q.y, 0);
}

TEST(WorldToDevice, SaturatesOutsideTheIntRangeAndMapsNanToZero)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double offset;
        std::int32_t expected;
    };
    // The rows with .75 lie beyond the limits only by a fraction that truncation drops. The others
    // cannot be held by an int, and a plain C++ cast of them would be undefined.
    const Case cases[] = {
        {2147483647.75, kMax},
        {2147483648.0, kMax},
        {1e300, kMax},
        {std::numeric_limits<double>::infinity(), kMax},
        {-2147483648.75, kMin},
        {-2147483649.0, kMin},
        {-1e300, kMin},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    plotState.scaleX = 1.0;
    plotState.scaleY = 1.0;
    for (const Case& c : cases) {
        // With world coordinates of 0 and a scale of 1, the offset reaches the integer conversion
        // unchanged.
        plotState.offsetX = c.offset;
        plotState.offsetY = c.offset;
        const DevicePoint p = Map(0.0f, 0.0f);
        EXPECT_EQ(p.x, c.expected) << c.offset;
        EXPECT_EQ(p.y, c.expected) << c.offset;
    }
}

TEST(ComputeMapping, ExtremeViewportDoesNotOverflowTheDifference)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    plotState.viewport = {kMin, kMax, kMax, kMin};
    // A window one unit wide and high makes each scale equal to the viewport difference itself.
    plotState.worldWindow = {0.0f, 1.0f, 0.0f, 1.0f};
    ComputeMapping();
    // The 64-bit difference is -4294967295, exact in double; a 32-bit one would wrap to 1.
    EXPECT_EQ(plotState.scaleX, 4294967295.0);
    EXPECT_EQ(plotState.scaleY, 4294967295.0);
    const DevicePoint lowCorner = Map(0.0f, 1.0f);
    EXPECT_EQ(lowCorner.x, kMin);
    EXPECT_EQ(lowCorner.y, kMax);
    const DevicePoint highCorner = Map(1.0f, 0.0f);
    EXPECT_EQ(highCorner.x, kMax);
    EXPECT_EQ(highCorner.y, kMin);
}

}  // namespace
