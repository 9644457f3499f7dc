/*
 * Decodes PNG files into plain RGB pictures with libpng's simplified interface and cuts rectangles
 * out of them, row by row, so that tests can compare pixels.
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
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // The size is already set when decoding fails, so a fresh picture is returned to keep the
    // promise of an empty one.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    return picture;
}

}  // namespace test_support
