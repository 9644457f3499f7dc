// Writing a region of a framebuffer as an 8-bit RGB PNG.
#ifndef PLOTVANE_TOOLS_PNG_FILE_H
#define PLOTVANE_TOOLS_PNG_FILE_H

#include <string>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace tools {

// Writes to a temporary file beside `path` and renames it, so a failure leaves nothing behind.
// Returns an empty string on success, else what went wrong.
std::string write_png(const std::string& path, const win32::gdi::Framebuffer& fb, const win32::Rect& area);

}  // namespace tools

#endif
