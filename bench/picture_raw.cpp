// A part of a PNG as raw 32-bit pixels, blue, green, red and a zero byte each (an X ZPixmap of
// depth 24 on a little-endian machine, and wl_shm's XRGB8888): the picture a floor shows.
//   picture_raw IN.png X Y WIDTH HEIGHT OUT.raw
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: picture_raw IN.png X Y WIDTH HEIGHT OUT.raw\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) return 1;
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return 1;
    const long x = std::atol(argv[2]), y = std::atol(argv[3]), width = std::atol(argv[4]), height = std::atol(argv[5]);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > static_cast<long>(image.width) || y + height > static_cast<long>(image.height)) {
        return 1;
    }
    std::FILE* out = std::fopen(argv[6], "wb");
    if (out == nullptr) return 1;
    for (long row = y; row < y + height; ++row) {
        for (long col = x; col < x + width; ++col) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(row) * image.width + static_cast<std::size_t>(col)) * 4];
            p[3] = 0;
            std::fwrite(p, 1, 4, out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
