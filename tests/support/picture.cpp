/*
 * Holds the tests' RGB pictures as tightly packed rows and moves them between memory and PNG
 * through libpng. Reading uses libpng's simplified API, while encoding uses the write-struct API,
 * whose output callback appends to a vector. An error that libpng reports on either path comes
 * back as an empty picture or an empty vector, so callers test the result instead of catching
 * something.
 */
#include "picture.h"

#include <png.h>

namespace test_support {

Picture Picture::crop(int left, int top, int w, int h) const
{
    Picture part;
    part.width = w;
    part.height = h;
    for (int y = top; y < top + h; ++y) {
        // The offset is widened to size_t before multiplying, so big pictures don't overflow int.
        // With width 10, y 2 and left 3 it is (2 * 10 + 3) * 3 = 69. Nothing is clipped: the
        // rectangle must lie inside the picture.
        const auto* row = rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(left)) * 3;
        part.rgb.insert(part.rgb.end(), row, row + static_cast<std::ptrdiff_t>(w) * 3);
    }
    return part;
}

Picture read_png(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // The format goes in between the begin and finish calls: PNG_IMAGE_SIZE and the conversion to
    // three bytes a pixel both depend on it.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // Returning a fresh picture drops the width and height set above, so a failed decode has width
    // 0.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    return picture;
}

std::vector<unsigned char> encode_with_libpng(const Picture& p, int level)
{
    std::vector<unsigned char> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so whatever the callback has already appended
    // is discarded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp s, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(s));
            out->insert(out->end(), data, data + length);
        },
        [](png_structp) {});
    if (level >= 0) png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(p.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) * 3));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

}  // namespace test_support
