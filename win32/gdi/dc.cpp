#include "win32/gdi/dc.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "win32/gdi/raster.h"

namespace win32::gdi {
namespace {

// The map owns the contexts. Looking up a handle compares addresses without reading through them,
// so a handle that is not in the map is refused.
std::unordered_map<DeviceContext*, std::unique_ptr<DeviceContext>>& contexts()
{
    static std::unordered_map<DeviceContext*, std::unique_ptr<DeviceContext>> live;
    return live;
}

int clamp_coordinate(std::int64_t value)
{
    // Clamped before narrowing to int: 2147483647 + 10 comes out as 1073741824, which is 2^30.
    return static_cast<int>(std::clamp<std::int64_t>(value, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}

bool defer_erases = true;

void select(Object*& slot, Object* object)
{
    // Selecting the object already in the slot lowers and then raises its count, which leaves it
    // unchanged.
    if (slot != nullptr) --slot->selections;
    slot = object;
    ++slot->selections;
}

}  // namespace

HDC open_dc(std::shared_ptr<Framebuffer> framebuffer, Point origin, Rect clip)
{
    auto dc = std::make_unique<DeviceContext>();
    dc->framebuffer = std::move(framebuffer);
    dc->origin = origin;
    // The parameter was moved from above, so the bounds have to come through the context's own
    // pointer.
    dc->clip = intersect(clip, dc->framebuffer->bounds());
    dc->pen = nullptr;
    dc->brush = nullptr;
    select(dc->pen, find_object(GetStockObject(BLACK_PEN)));
    select(dc->brush, find_object(GetStockObject(WHITE_BRUSH)));
    DeviceContext* raw = dc.get();
    contexts().emplace(raw, std::move(dc));
    return reinterpret_cast<HDC>(raw);
}

void set_deferred_erase(bool on) { defer_erases = on; }

void erase(DeviceContext& dc, Pixel color)
{
    // A context has room for one waiting erase, so an earlier one is written before it is
    // replaced.
    flush_erase(dc);
    dc.pending_erase = dc.clip;
    dc.pending_color = color;
    if (!defer_erases) flush_erase(dc);
}

void flush_erase(DeviceContext& dc)
{
    if (dc.pending_erase.empty()) return;
    fill_rect(*dc.framebuffer, dc.pending_erase, dc.clip, dc.pending_color);
    dc.pending_erase = {};
}

void close_dc(HDC hdc)
{
    DeviceContext* dc = find_dc(hdc);
    if (dc == nullptr) return;
    // Has to come first: removing the map entry destroys the context, its waiting erase and its
    // share of the framebuffer.
    flush_erase(*dc);
    --dc->pen->selections;
    --dc->brush->selections;
    contexts().erase(dc);
}

DeviceContext* find_dc(HDC hdc)
{
    auto* dc = reinterpret_cast<DeviceContext*>(hdc);
    return contexts().count(dc) != 0 ? dc : nullptr;
}

Rect to_framebuffer(const DeviceContext& dc, const RECT& rect)
{
    std::int64_t left = rect.left;
    std::int64_t right = rect.right;
    std::int64_t top = rect.top;
    std::int64_t bottom = rect.bottom;
    if (left > right) {
        // The right edge is exclusive, so both edges move by one: left 10, right 5 becomes left 6,
        // right 11. The 64-bit type keeps the sums from overflowing.
        const std::int64_t mirrored = right + 1;
        right = left + 1;
        left = mirrored;
    }
    if (top > bottom) {
        const std::int64_t mirrored = bottom + 1;
        bottom = top + 1;
        top = mirrored;
    }
    return {clamp_coordinate(left + dc.origin.x), clamp_coordinate(top + dc.origin.y),
            clamp_coordinate(right + dc.origin.x), clamp_coordinate(bottom + dc.origin.y)};
}

// An opaque fill over a deferred erase: the erase colour goes only where the fill does not,
// the fill everywhere it reaches, in one pass over the rows when the fill lies inside the erase.
void fill_with_brush(DeviceContext& dc, const RECT& rect, const Object& brush)
{
    if (!brush.visible) return;
    const Rect area = intersect(to_framebuffer(dc, rect), dc.clip);
    const Rect pending = dc.pending_erase;
    const Rect covered = intersect(area, pending);
    if (!covered.empty() && covered == area) {
        fill_framed_rect(*dc.framebuffer, pending, area, dc.clip, dc.pending_color, brush.color);
        dc.pending_erase = {};
        return;
    }
    if (!covered.empty()) {
        // Top and bottom strips take the full width, the side strips only the covered rows, so
        // none overlap. With an erase of (0, 0, 100, 100) and a fill of (50, 50, 150, 150), the
        // top strip is (0, 0, 100, 50), the left one (0, 50, 50, 100), and the other two are
        // empty.
        const Rect strips[] = {
            {pending.left, pending.top, pending.right, covered.top},
            {pending.left, covered.bottom, pending.right, pending.bottom},
            {pending.left, covered.top, covered.left, covered.bottom},
            {covered.right, covered.top, pending.right, covered.bottom},
        };
        for (const Rect& strip : strips) fill_rect(*dc.framebuffer, strip, dc.clip, dc.pending_color);
        dc.pending_erase = {};
    } else {
        flush_erase(dc);
    }
    fill_rect(*dc.framebuffer, area, dc.clip, brush.color);
}

}  // namespace win32::gdi

using win32::gdi::DeviceContext;
using win32::gdi::Object;
using win32::gdi::ObjectKind;

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    DeviceContext* dc = win32::gdi::find_dc(hdc);
    Object* object = win32::gdi::find_object(h);
    if (dc == nullptr || object == nullptr) return nullptr;
    Object*& slot = object->kind == ObjectKind::pen ? dc->pen : dc->brush;
    Object* previous = slot;
    win32::gdi::select(slot, object);
    return win32::gdi::handle_of(previous);
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    DeviceContext* dc = win32::gdi::find_dc(hDC);
    Object* brush = win32::gdi::find_object(hbr);
    if (dc == nullptr || lprc == nullptr || brush == nullptr || brush->kind != ObjectKind::brush) {
        return 0;
    }
    win32::gdi::fill_with_brush(*dc, *lprc, *brush);
    return 1;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt)
{
    DeviceContext* dc = win32::gdi::find_dc(hdc);
    if (dc == nullptr || apt == nullptr || cpt < 2) return FALSE;
    if (!dc->pen->visible) return TRUE;
    win32::gdi::flush_erase(*dc);
    const win32::Point origin = dc->origin;
    // The dashes run on from one segment to the next.
    int phase = 0;
    for (int i = 0; i + 1 < cpt; ++i) {
        win32::gdi::draw_segment(*dc->framebuffer, {apt[i].x, apt[i].y}, {apt[i + 1].x, apt[i + 1].y},
                                 origin, dc->clip, dc->pen->color, dc->pen->stroke, &phase);
    }
    return TRUE;
}
