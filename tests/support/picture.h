// Pictures for tests: RGB pixels read from PNG files, and libpng's files for them.
#ifndef PLOTVANE_TESTS_SUPPORT_PICTURE_H
#define PLOTVANE_TESTS_SUPPORT_PICTURE_H

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom

    unsigned pixel(int x, int y) const
    {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return (unsigned{rgb[at]} << 16) | (unsigned{rgb[at + 1]} << 8) | rgb[at + 2];
    }
    Picture crop(int left, int top, int w, int h) const;
    bool operator==(const Picture&) const = default;
};

// An empty picture when the file cannot be read as PNG.
Picture read_png(const std::string& path);

// libpng's file for the picture, an RGB PNG with libpng's own choices (its adaptive filters) but
// for the compression level (-1: its default); empty on failure.
std::vector<unsigned char> encode_with_libpng(const Picture& picture, int level = -1);

}  // namespace test_support

#endif
