// A face file named by the user (W32_FONT), rendered with FreeType into the layer's face form.
// FreeType is loaded by dlopen here and nowhere else, so programs that use the built-in faces
// never load it.
#ifndef PLOTVANE_WIN32_GDI_FACE_FILE_H
#define PLOTVANE_WIN32_GDI_FACE_FILE_H

#include <memory>
#include <string>
#include <vector>

#include "win32/gdi/face.h"

namespace win32::gdi {

struct LoadedFace {
    std::vector<GlyphBitmap> glyphs;
    std::vector<unsigned char> coverage;
    Face face{};
};

// Limits that keep a face with absurd metrics from making absurd pictures: a glyph bitmap
// larger than this (at kFacePixelSize, and in proportion at larger sizes) is left out, and
// advances, bearings, ascent and descent are held to it.
inline constexpr int kMaxGlyphExtent = 64;

// The face at kFacePixelSize times `scale`, or nullptr with the reason in `error` (one clause,
// no program name).
std::unique_ptr<LoadedFace> load_face_file(const std::string& path, Scale scale, std::string& error);

}  // namespace win32::gdi

#endif
