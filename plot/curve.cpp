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

    for (int i = 0; i < kCurvePointCount; ++i) {
        // The product first, then the division, each rounded to double; the sine is taken of
        // the double abscissa, not of its single-precision rounding.
        const double product = static_cast<double>(i) * static_cast<double>(kSampleSpan);
        const double q = product / static_cast<double>(kSampleDivisor);
        const float x = static_cast<float>(q);
        const float y = static_cast<float>(std::sin(q));
        WorldToDevice(x, y, plotState.curvePoints[i].x, plotState.curvePoints[i].y);
    }
}
