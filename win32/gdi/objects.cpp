#include "win32/gdi/objects.h"

#include <iterator>
#include <memory>
#include <unordered_map>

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

// Styles other than PS_NULL draw solid, and every width draws one pixel wide: the only pens
// this layer needs are cosmetic.
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color)
{
    (void)cWidth;
    const Object pen{ObjectKind::pen, iStyle != PS_NULL, win32::gdi::pixel_from_colorref(color), false};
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
