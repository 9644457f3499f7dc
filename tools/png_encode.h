// Encoding a region of a framebuffer as an 8-bit RGB PNG, in memory.
#ifndef PLOTVANE_TOOLS_PNG_ENCODE_H
#define PLOTVANE_TOOLS_PNG_ENCODE_H

#include <vector>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace tools {

// The whole PNG file: unfiltered rows in one deflate block of fixed codes, each row that repeats
// the one above it as copies of that row, each run of one colour as copies of its first pixel.
// The program's pictures are long flat runs, so this is far faster than a general compressor and
// the file smaller; any picture comes out valid and lossless. `area` lies within `fb`. Throws
// std::bad_alloc when the file does not fit in memory.
std::vector<unsigned char> encode_png(const win32::gdi::Framebuffer& fb, const win32::Rect& area);

}  // namespace tools

#endif
