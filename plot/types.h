// Device-space types shared by the plotting core and the shell.
#ifndef PLOTVANE_PLOT_TYPES_H
#define PLOTVANE_PLOT_TYPES_H

#include <cstdint>

// A point in device pixels; laid out like the platform's POINT.
struct DevicePoint {
    std::int32_t x;
    std::int32_t y;
};

// A rectangle in device pixels; laid out like the platform's RECT. Never normalised:
// right may be less than left and bottom less than top.
struct DeviceRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Red in bits 0-7, green in 8-15, blue in 16-23, the top byte zero (a COLORREF).
using ColorValue = std::uint32_t;

#endif
