/*
 * Checks how colours are packed, red in the low byte and blue in the third, and which values land
 * in the shared colorTable. The table test runs on that global array.
 */
#include "plot/color.h"

#include <gtest/gtest.h>

namespace {

TEST(PackRgb, PacksAndKeepsOnlyTheLowByte)
{
    struct Case {
        int r, g, b;
        ColorValue expected;
    };
    // Two's complement makes -1, -5 and -16 keep the bytes FF, FB and F0, so they pack like 255,
    // 251, 240.
    const Case cases[] = {
        {166, 202, 240, 0x00F0CAA6u},
        {-1, -5, -16, 0x00F0FBFFu},
        {255, 251, 240, 0x00F0FBFFu},
        {-64, 0, 0, 0x000000C0u},
        {0x1FF, 0x100, 0x2AB, 0x00AB00FFu},
        {0, 0, 0, 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackRgb(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(BuildColorTable, FillsTheTwentyEntriesInPaletteOrder)
{
    const ColorValue expected[kColorTableSize + 1] = {
        0,           0x00000000u, 0x00000080u, 0x00008000u, 0x00008080u, 0x00800000u,
        0x00800080u, 0x00808000u, 0x00C0C0C0u, 0x00C0DCC0u, 0x00F0CAA6u, 0x00F0FBFFu,
        0x00A4A0A0u, 0x00808080u, 0x000000FFu, 0x0000FF00u, 0x0000FFFFu, 0x00FF0000u,
        0x00FF00FFu, 0x00FFFF00u, 0x00FFFFFFu,
    };
    // The filler makes an entry that BuildColorTable skips stand out.
    for (ColorValue& entry : colorTable) {
        entry = 0xDEADBEEFu;
    }
    colorTable[0] = 0;
    BuildColorTable();
    for (int index = 0; index <= kColorTableSize; ++index) {
        EXPECT_EQ(colorTable[index], expected[index]) << "entry " << index;
    }
    // Ties the pen's index to entry 10.
    EXPECT_EQ(colorTable[kCurvePenColorIndex], 0x00F0CAA6u);
}

}  // namespace
