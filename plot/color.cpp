/*
 * Packs colour components into single values and fills the shared table from a constant list;
 * until BuildColorTable has run, every entry is zero, which is black.
 */
#include "plot/color.h"

ColorValue colorTable[kColorTableSize + 1];

ColorValue PackRgb(int r, int g, int b)
{
    const auto red = static_cast<ColorValue>(r) & 0xFFu;
    const auto green = static_cast<ColorValue>(g) & 0xFFu;
    const auto blue = static_cast<ColorValue>(b) & 0xFFu;
    return red | (green << 8) | (blue << 16);
}

void BuildColorTable()
{
    static const unsigned char kComponents[kColorTableSize][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
    };
    for (int index = 1; index <= kColorTableSize; ++index) {
        const unsigned char* rgb = kComponents[index - 1];
        // The tenth row, {166, 202, 240}, lands in entry 10, the curve's pen colour, as
        // 0x00F0CAA6.
        colorTable[index] = PackRgb(rgb[0], rgb[1], rgb[2]);
    }
}
