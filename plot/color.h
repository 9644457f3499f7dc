// The program's palette of twenty drawing colours.
#ifndef PLOTVANE_PLOT_COLOR_H
#define PLOTVANE_PLOT_COLOR_H

#include "plot/types.h"

inline constexpr int kColorTableSize = 20;
inline constexpr int kCurvePenColorIndex = 10;

// Indexed 1 to 20 like the palette it holds; slot 0 is unused and stays 0.
extern ColorValue colorTable[kColorTableSize + 1];

// Only the low 8 bits of each component count, so the signed byte -64 is 192.
ColorValue PackRgb(int r, int g, int b);

// Fills entries 1 to 20 with the reserved colours of the default system palette, in its order.
void BuildColorTable();

#endif
