// Writing a region of a framebuffer as an 8-bit RGB PNG.
#ifndef PLOTVANE_TOOLS_PNG_FILE_H
#define PLOTVANE_TOOLS_PNG_FILE_H

#include <string>

#include "win32/gdi/framebuffer.h"
#include "win32/geometry.h"

namespace tools {

// Writes the PNG to `path`: standard output by any name (see is_standard_output) is written
// where it writes, as is a name for another of our descriptors open for writing; a symbolic
// link is followed; a device, FIFO or socket is written in place; a regular file is replaced
// atomically by a temporary file beside it, keeping its mode, owner, group and access ACL, and
// one the user may not write is refused. A failure leaves nothing behind. `area` is in the
// framebuffer's logical pixels; the file has its device pixels.
// Returns an empty string on success, else one line naming the path and the system's reason.
std::string write_png(const std::string& path, const win32::gdi::Framebuffer& fb, const win32::Rect& area);

// Whether the picture for `path` goes to standard output: "-", or any name of the file that
// standard output is (/dev/stdout, /proc/self/fd/1, the file it was redirected to).
bool is_standard_output(const std::string& path);

}  // namespace tools

#endif
