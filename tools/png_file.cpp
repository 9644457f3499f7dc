#include "tools/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tools {
namespace {

// libpng reports errors by longjmp; everything it touches here is plain data.
bool encode(std::FILE* file, const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(area.width()) * 3);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(area.width()), static_cast<png_uint_32>(area.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Flat pictures compress well with one fixed filter and a low level; trying every filter
    // on every row, libpng's default, costs most of a snapshot's run time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = area.top; y < area.bottom; ++y) {
        const win32::gdi::Pixel* source = fb.row(y) + area.left;
        for (int x = 0; x < area.width(); ++x) {
            const win32::gdi::Pixel p = source[x];
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(p >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string write_png(const std::string& path, const win32::gdi::Framebuffer& fb, const win32::Rect& area)
{
    if (area.empty() || !(win32::intersect(area, fb.bounds()) == area)) {
        return "the picture is " + std::to_string(area.width()) + " x " + std::to_string(area.height()) +
               " pixels; a PNG needs at least one of each";
    }
    const std::string temporary = path + ".partial";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    const bool encoded = encode(file, fb, area);
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return "cannot write " + path;
    }
    return {};
}

}  // namespace tools
