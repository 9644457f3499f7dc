#include "win32/gdi/objects.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

namespace win32::gdi {
namespace {

// Indexed by the stock object number.
Object stock_objects[] = {
    {ObjectKind::brush, true, rgb(255, 255, 255), true},  // WHITE_BRUSH
    {ObjectKind::brush, true, rgb(192, 192, 192), true},  // LTGRAY_BRUSH
    {ObjectKind::brush, true, rgb(128, 128, 128), true},  // GRAY_BRUSH
    {ObjectKind::brush, true, rgb(64, 64, 64), true},     // DKGRAY_BRUSH
    {ObjectKind::brush, true, rgb(0, 0, 0), true},        // BLACK_BRUSH
    {ObjectKind::brush, false, 0, true},                  // NULL_BRUSH
    {ObjectKind::pen, true, rgb(255, 255, 255), true},    // WHITE_PEN
    {ObjectKind::pen, true, rgb(0, 0, 0), true},          // BLACK_PEN
    {ObjectKind::pen, false, 0, true},                    // NULL_PEN
};

std::unordered_map<Object*, std::unique_ptr<Object>>& created()
{
    static std::unordered_map<Object*, std::unique_ptr<Object>> objects;
    return objects;
}

HGDIOBJ create(Object object)
{
    auto owned = std::make_unique<Object>(object);
    Object* raw = owned.get();
    created().emplace(raw, std::move(owned));
    return handle_of(raw);
}

}  // namespace

Object* find_object(HGDIOBJ handle)
{
    auto* object = static_cast<Object*>(handle);
    for (Object& stock : stock_objects) {
        if (&stock == object) return object;
    }
    return created().count(object) != 0 ? object : nullptr;
}

HGDIOBJ handle_of(Object* object) { return object; }

std::size_t live_object_count() { return created().size(); }

void reset_objects() { created().clear(); }

}  // namespace win32::gdi

using win32::gdi::Object;
using win32::gdi::ObjectKind;

HGDIOBJ WINAPI GetStockObject(int i)
{
    if (i < 0 || i >= static_cast<int>(std::size(win32::gdi::stock_objects))) return nullptr;
    return win32::gdi::handle_of(&win32::gdi::stock_objects[i]);
}

// A width of 0 or 1 is one pixel; a wider pen draws round dots of its width along the line,
// and solid, as a wide pen of a dashed style does. One pixel wide, the dashed styles repeat
// the platform's patterns: PS_DASH 18 on and 6 off, PS_DOT 3 and 3, PS_DASHDOT 9, 6, 3, 6,
// PS_DASHDOTDOT 9, 3, 3, 3, 3, 3.
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color)
{
    Object pen{ObjectKind::pen, iStyle != PS_NULL, win32::gdi::pixel_from_colorref(color), false};
    pen.stroke.width = std::max(cWidth, 1);
    struct Dashes {
        int style;
        std::vector<int> runs;  // on, off, on, off...
    };
    static const Dashes kDashes[] = {{1, {18, 6}}, {2, {3, 3}}, {3, {9, 6, 3, 6}}, {4, {9, 3, 3, 3, 3, 3}}};
    for (const Dashes& d : kDashes) {
        if (d.style != iStyle || pen.stroke.width > 1) continue;
        bool on = true;
        for (int run : d.runs) {
            for (int i = 0; i < run; ++i, ++pen.stroke.period) {
                if (on) pen.stroke.pattern |= std::uint32_t{1} << pen.stroke.period;
            }
            on = !on;
        }
    }
    return static_cast<HPEN>(win32::gdi::create(pen));
}

// Deleting a stock object does nothing and succeeds; an object still selected into a device
// context is not deleted, as documented.
BOOL WINAPI DeleteObject(HGDIOBJ ho)
{
    Object* object = win32::gdi::find_object(ho);
    if (object == nullptr || object->selections > 0) return FALSE;
    if (!object->stock) win32::gdi::created().erase(object);
    return TRUE;
}
