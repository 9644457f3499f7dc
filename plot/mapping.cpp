#include "plot/mapping.h"

#include <cmath>
#include <cstdint>
#include <limits>

PlotState plotState;

namespace {

// Difference of two device coordinates, formed in 64 bits so that extreme viewports cannot
// overflow; exact as a double.
double DeviceSpan(std::int32_t from, std::int32_t to)
{
    return static_cast<double>(static_cast<std::int64_t>(from) - static_cast<std::int64_t>(to));
}

// Truncation toward zero. Values beyond the 32-bit range saturate and NaN gives 0, where a
// plain conversion would be undefined.
std::int32_t TruncateToDevice(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483649.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

void ComputeMapping()
{
    const DeviceRect& viewport = plotState.viewport;
    const WorldWindow& world = plotState.worldWindow;
    const double left = viewport.left;
    const double top = viewport.top;
    const double right = viewport.right;
    const double bottom = viewport.bottom;
    const double xMin = world.xMin;
    const double xMax = world.xMax;
    const double yMin = world.yMin;
    const double yMax = world.yMax;

    // The operand order decides the last bit of each coefficient, and that bit decides the
    // pixels that fall on a boundary: keep it as written.
    plotState.scaleX = DeviceSpan(viewport.left, viewport.right) / (xMin - xMax);
    plotState.offsetX = (right * xMin - left * xMax) / (xMin - xMax);
    plotState.scaleY = DeviceSpan(viewport.top, viewport.bottom) / (yMax - yMin);
    plotState.offsetY = (bottom * yMax - top * yMin) / (yMax - yMin);
}

void WorldToDevice(float x, float y, std::int32_t& devX, std::int32_t& devY)
{
    const double scaledX = static_cast<double>(x) * plotState.scaleX;
    devX = TruncateToDevice(scaledX + plotState.offsetX);
    const double scaledY = static_cast<double>(y) * plotState.scaleY;
    devY = TruncateToDevice(scaledY + plotState.offsetY);
}
