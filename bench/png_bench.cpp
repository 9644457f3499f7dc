// The snapshot's PNG encoder against libpng (its default, level 9 and level 1) and against
// libdeflate on the same rows, for the same pixels: each file's size and the median time to
// encode it in memory, side by side.
//   png_bench RUNS PICTURE.png...
// Each picture is read with libpng (the snapshot's own files), then encoded by each in turn.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "picture.h"
#include "tools/png_encode.h"
#include "win32/gdi/framebuffer.h"

namespace {

using test_support::Picture;

std::vector<unsigned char> ours(const win32::gdi::Framebuffer& fb) { return tools::encode_png(fb, fb.bounds()); }

// The IDAT's contents, and where the IDAT chunk starts and ends in the file.
struct Idat {
    std::vector<unsigned char> data;
    std::size_t chunk_bytes = 0;
};
Idat idat_of(const std::vector<unsigned char>& file)
{
    Idat idat;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = (std::size_t{file[at]} << 24) | (std::size_t{file[at + 1]} << 16) | (std::size_t{file[at + 2]} << 8) | file[at + 3];
        if (std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8) == "IDAT") {
            idat.data.insert(idat.data.end(), file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + length));
            idat.chunk_bytes += 12 + length;
        }
        at += 12 + length;
    }
    return idat;
}

double median_ms(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: png_bench RUNS PICTURE.png...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::printf("%-22s %9s %9s %9s %9s %9s | %8s %8s %8s %8s %8s %8s\n", "picture", "ours B", "png-def B", "png-9 B", "ldf-6 B",
                "ldf-12 B", "ours ms", "def ms", "png-1 ms", "ldf-6 ms", "/def", "/png-1");
    for (int i = 2; i < argc; ++i) {
        const Picture p = test_support::read_png(argv[i]);
        if (p.width == 0) {
            std::fprintf(stderr, "png_bench: cannot read %s\n", argv[i]);
            return 1;
        }
        win32::gdi::Framebuffer fb(p.width, p.height);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const unsigned char* c = &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3];
                fb.row(y)[x] = static_cast<win32::gdi::Pixel>(c[0] << 16 | c[1] << 8 | c[2]);
            }
        }
        const std::vector<unsigned char> mine = ours(fb);
        const std::size_t png_default = test_support::encode_with_libpng(p).size();
        const std::size_t png_9 = test_support::encode_with_libpng(p, 9).size();
        // libdeflate on the very rows our encoder deflates: the same file but for its IDAT.
        const Idat idat = idat_of(mine);
        std::vector<unsigned char> rows(p.rgb.size() + static_cast<std::size_t>(p.height));
        uLongf rows_size = rows.size();
        if (uncompress(rows.data(), &rows_size, idat.data.data(), idat.data.size()) != Z_OK) {
            std::fprintf(stderr, "png_bench: our own file does not inflate: %s\n", argv[i]);
            return 1;
        }
        rows.resize(rows_size);
        std::vector<unsigned char> packed(libdeflate_zlib_compress_bound(nullptr, rows.size()));
        const auto libdeflate_size = [&](int level) {
            libdeflate_compressor* c = libdeflate_alloc_compressor(level);
            const std::size_t n = libdeflate_zlib_compress(c, rows.data(), rows.size(), packed.data(), packed.size());
            libdeflate_free_compressor(c);
            return mine.size() - idat.chunk_bytes + 12 + n;
        };
        const std::size_t ldf_6 = libdeflate_size(6);
        const std::size_t ldf_12 = libdeflate_size(12);
        const double t_ours = median_ms(runs, [&] { (void)ours(fb); });
        const double t_default = median_ms(runs, [&] { (void)test_support::encode_with_libpng(p); });
        const double t_1 = median_ms(runs, [&] { (void)test_support::encode_with_libpng(p, 1); });
        // Ours makes its rows as it goes; libdeflate is given them made, and timed with their making left out.
        const double t_ldf = median_ms(runs, [&] {
            libdeflate_compressor* c = libdeflate_alloc_compressor(6);
            (void)libdeflate_zlib_compress(c, rows.data(), rows.size(), packed.data(), packed.size());
            libdeflate_free_compressor(c);
        });
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-22s %9zu %9zu %9zu %9zu %9zu | %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f\n", name.c_str(), mine.size(), png_default, png_9,
                    ldf_6, ldf_12, t_ours, t_default, t_1, t_ldf, t_ours / t_default, t_ours / t_1);
    }
    return 0;
}
