// The floor for a snapshot: a program that only encodes a 400 x 150 picture of the same flat
// areas (frame, caption, menu bar, black margin, grey panel) as an RGB PNG with libpng, filter
// none and zlib level 1, then writes and fsyncs the file. With a size, the picture is a client
// area of that size instead: black, the grey panel 10 pixels in.
//   minimal_png FILE [WxH]
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <vector>

namespace {

struct Area {
    int left, top, right, bottom;
    unsigned rgb;
};

constexpr int kWidth = 400;
constexpr int kHeight = 150;
constexpr Area kAreas[] = {
    {0, 0, 400, 150, 0xC0C0C0},  // face
    {3, 3, 397, 21, 0x000080},   // caption
    {8, 46, 392, 142, 0x000000}, // client area
    {18, 56, 382, 132, 0x404040}, // panel
};

void append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flush(png_structp) {}

}  // namespace

int main(int argc, char** argv)
{
    int width = kWidth;
    int height = kHeight;
    if ((argc != 2 && argc != 3) || (argc == 3 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2)) {
        std::fprintf(stderr, "usage: minimal_png FILE [WxH]\n");
        return 2;
    }
    std::vector<Area> areas(std::begin(kAreas), std::end(kAreas));
    if (argc == 3) areas = {{0, 0, width, height, 0x000000}, {10, 10, width - 10, height - 10, 0x404040}};
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (const Area& a : areas) {
        for (int y = a.top; y < a.bottom; ++y) {
            for (int x = a.left; x < a.right; ++x) {
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = static_cast<unsigned char>(a.rgb >> 16);
                p[1] = static_cast<unsigned char>(a.rgb >> 8);
                p[2] = static_cast<unsigned char>(a.rgb);
            }
        }
    }
    std::vector<unsigned char> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) return 1;
    png_set_write_fn(png, &file, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &pixels[static_cast<std::size_t>(y) * width * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()) || fsync(fd) != 0) return 1;
    return close(fd) == 0 ? 0 : 1;
}
