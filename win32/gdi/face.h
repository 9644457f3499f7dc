// A face as a table of rendered glyphs: one bitmap of 8-bit coverage per single-byte code.
// The built-in faces are generated at build time; a face file named by W32_FONT is rendered
// into the same form at run time.
#ifndef PLOTVANE_WIN32_GDI_FACE_H
#define PLOTVANE_WIN32_GDI_FACE_H

#include <cstdint>

#include "win32/device_scale.h"

namespace win32::gdi {

inline constexpr int kFacePixelSize = 11;

struct GlyphBitmap {
    std::int16_t advance;
    std::int16_t left;  // from the pen to the bitmap's left column
    std::int16_t top;   // from the baseline up to the bitmap's top row
    std::uint16_t width;
    std::uint16_t rows;
    std::uint32_t offset;  // of the first coverage byte, rows stored top down
};

struct Face {
    int ascent;
    int descent;
    const GlyphBitmap* glyphs;  // 256 of them
    const unsigned char* coverage;
};

// DejaVu Sans and DejaVu Sans Bold at kFacePixelSize times each scale a desktop commonly gives,
// so that text is drawn from glyphs of its device size; kBuiltInScales[0] is 1.
inline constexpr int kBuiltInScaleCount = 8;
inline constexpr Scale kBuiltInScales[kBuiltInScaleCount] = {{1, 1}, {5, 4}, {3, 2}, {7, 4}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};
extern const Face* const kRegularFaces[kBuiltInScaleCount];
extern const Face* const kBoldFaces[kBuiltInScaleCount];

}  // namespace win32::gdi

#endif
