// HiDPI as the platform treats programs that know nothing of DPI: every rule stays at 96 DPI and
// the host enlarges the finished picture by a whole factor, each pixel a k x k block.
#ifndef PLOTVANE_WIN32_HOST_SCALE_H
#define PLOTVANE_WIN32_HOST_SCALE_H

#include <optional>
#include <string_view>

#include "win32/geometry.h"

namespace win32::host {

inline constexpr int kMaxScale = 8;

// The whole factor nearest to dpi / 96, halves rounded down (144 -> 1, 168 -> 2), at least 1.
int scale_for_dpi(double dpi);

// W32_SCALE: a factor from 1 to kMaxScale; nullopt when unset, after one line when malformed.
std::optional<int> scale_from_environment();

// The factor for an X resource's Xft.dpi: a number of dots per inch whose factor is at most
// kMaxScale; anything else (inf, 1e308, 960, trailing text) is reported in one line and taken
// as 96 dpi, as a bad W32_SCALE is ignored.
int scale_for_dpi_setting(std::string_view text);

// Screen to picture: a point divided by k; an area grown outward to whole picture pixels.
inline Point unscale(Point p, int k) { return {p.x / k, p.y / k}; }
inline Rect unscale_out(const Rect& r, int k)
{
    return {r.left / k, r.top / k, (r.right + k - 1) / k, (r.bottom + k - 1) / k};
}

}  // namespace win32::host

#endif
