#include "plot/curve.h"

#include <cmath>

DeviceRect clientRect;

void ComputeCurve()
{
    plotState.viewport.left = clientRect.left;
    plotState.viewport.right = clientRect.right;
    plotState.viewport.top = clientRect.top;
    plotState.viewport.bottom = clientRect.bottom;

    plotState.worldWindow.xMin = kWorldXMin;
    plotState.worldWindow.xMax = kWorldXMax;
    plotState.worldWindow.yMin = kWorldYMin;
    plotState.worldWindow.yMax = kWorldYMax;

    ComputeMapping();

    // The product first, then the division, each rounded to double. All abscissas are formed
    // before the first sine so that their divisions overlap instead of each waiting on the sine
    // before it; the values are the same.
    double abscissas[kCurvePointCount];
    for (int i = 0; i < kCurvePointCount; ++i) {
        const double product = static_cast<double>(i) * static_cast<double>(kSampleSpan);
        abscissas[i] = product / static_cast<double>(kSampleDivisor);
    }
    for (int i = 0; i < kCurvePointCount; ++i) {
        // The sine of the double abscissa, not of its single-precision rounding.
        const double q = abscissas[i];
        const float x = static_cast<float>(q);
        const float y = static_cast<float>(std::sin(q));
        WorldToDevice(x, y, plotState.curvePoints[i].x, plotState.curvePoints[i].y);
    }
}
