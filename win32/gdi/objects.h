// GDI objects: the stock set and the pens and brushes a program creates.
#ifndef PLOTVANE_WIN32_GDI_OBJECTS_H
#define PLOTVANE_WIN32_GDI_OBJECTS_H

#include <windows.h>

#include <cstddef>

#include "win32/gdi/framebuffer.h"
#include "win32/gdi/raster.h"

namespace win32::gdi {

enum class ObjectKind { pen, brush };

struct Object {
    ObjectKind kind;
    bool visible;  // false for the null pen and the null brush
    Pixel color;
    bool stock;
    int selections = 0;  // device contexts that hold it
    PenStroke stroke{};  // a pen's width and dash pattern
};

// The object behind a handle, or nullptr when the handle names no live object.
Object* find_object(HGDIOBJ handle);
HGDIOBJ handle_of(Object* object);

// Created, not yet deleted objects: a leak shows here.
std::size_t live_object_count();

void reset_objects();

}  // namespace win32::gdi

#endif
