// Encoding a region of a framebuffer as an 8-bit RGB PNG, in memory.
#ifndef PLOTVANE_TOOLS_PNG_ENCODE_H
#define PLOTVANE_TOOLS_PNG_ENCODE_H

#include <vector>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace tools {

// The whole PNG file. A picture of at most 256 colours is indexed, at the fewest bits a pixel its
// count allows (1, 2, 4 or 8), in the order the colours first appear; others are RGB. Rows are
// unfiltered; rows that repeat the one above go as one copy of it, and in the other rows each
// stretch that repeats the pixel before it or the row above goes as a copy (deflate's distances
// of one pixel and one row), in blocks with Huffman codes of their own (tools/deflate.h). Only
// the 64-pixel blocks of a row that differ from the row above are read again. The program's
// pictures are long flat runs with a curve through them: this is far faster than a general
// compressor and the file smaller; any picture comes out valid, lossless and the same every
// time. `area`, in device pixels, lies within `fb`. Throws std::bad_alloc when the file does not fit in memory.
std::vector<unsigned char> encode_png(const win32::gdi::Framebuffer& fb, const win32::Rect& area);

}  // namespace tools

#endif
