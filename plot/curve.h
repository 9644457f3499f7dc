// Sampling one period of the sine into device points.
#ifndef PLOTVANE_PLOT_CURVE_H
#define PLOTVANE_PLOT_CURVE_H

#include <bit>
#include <cstdint>

#include "plot/mapping.h"
#include "plot/types.h"

// The single-precision constants, by their bit patterns so no decimal conversion can move them.
inline constexpr float kWorldXMin = std::bit_cast<float>(std::uint32_t{0xBDB851ECu});    // -0.09
inline constexpr float kWorldXMax = std::bit_cast<float>(std::uint32_t{0x40CB3333u});    // 6.35
inline constexpr float kWorldYMin = std::bit_cast<float>(std::uint32_t{0xBF8B851Fu});    // -1.09
inline constexpr float kWorldYMax = std::bit_cast<float>(std::uint32_t{0x3F8B851Fu});    // 1.09
inline constexpr float kSampleSpan = std::bit_cast<float>(std::uint32_t{0x40C90FD8u});   // 6.283184
inline constexpr float kSampleDivisor = std::bit_cast<float>(std::uint32_t{0x41980000u}); // 19.0

// The panel rectangle of the latest paint: the client rectangle inset by the panel margin.
extern DeviceRect clientRect;

// Maps the 20 samples into clientRect: sets viewport and worldWindow, computes the mapping and
// rewrites every entry of plotState.curvePoints.
void ComputeCurve();

#endif
