// The linear mapping from the world window (single precision) onto a device viewport.
#ifndef PLOTVANE_PLOT_MAPPING_H
#define PLOTVANE_PLOT_MAPPING_H

#include "plot/types.h"

inline constexpr int kCurvePointCount = 20;

struct WorldWindow {
    float xMin;
    float xMax;
    float yMin;
    float yMax;
};

// The one plot record of the program. The coefficients match viewport and worldWindow only
// after ComputeMapping has run.
struct PlotState {
    DeviceRect viewport;
    WorldWindow worldWindow;
    double scaleX;
    double offsetX;
    double scaleY;
    double offsetY;
    DevicePoint curvePoints[kCurvePointCount];
};

extern PlotState plotState;

// Reads viewport and worldWindow, writes the four coefficients.
void ComputeMapping();

// Maps one world point with the current coefficients; the results truncate toward zero.
void WorldToDevice(float x, float y, std::int32_t& devX, std::int32_t& devY);

#endif
