// Integer rectangles in device pixels, half-open: [left, right) x [top, bottom).
#ifndef PLOTVANE_WIN32_GEOMETRY_H
#define PLOTVANE_WIN32_GEOMETRY_H

#include <algorithm>

namespace win32 {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    // Crossed edges count as empty too, so width() and height() can be negative here; contains()
    // is then false for any point.
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    constexpr Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

inline Rect intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rects apart from each other give crossed edges: [0, 10) and [20, 30) give left 20, right 10.
    // Each empty result becomes the all-zero Rect, so such results compare equal.
    return r.empty() ? Rect{} : r;
}

// The smallest rectangle holding both; an empty side does not count.
inline Rect bounding_union(const Rect& a, const Rect& b)
{
    // Without these checks a default Rect would stretch the union to the origin: with {20, 20, 30,
    // 30} it would give {0, 0, 30, 30}.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace win32

#endif
