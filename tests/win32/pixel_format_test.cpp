/*
 * Checks that writing an area of a framebuffer to a file descriptor gives the same bytes as
 * converting that area in memory, and that a failing write returns false with errno telling why.
 * The first test runs a table of sizes and formats: it fills a framebuffer with a repeatable
 * pattern, converts the area into a tightly packed buffer, and compares that with what it reads
 * back from an in-memory file.
 */
#include "win32/host/pixel_format.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

using win32::Rect;
using win32::gdi::Framebuffer;
using win32::host::PixelFormat;

PixelFormat opaque_argb()
{
    PixelFormat format;
    format.fill = 0xFF000000;
    return format;
}

PixelFormat rgb565()
{
    PixelFormat format;
    format.bytes_per_pixel = 2;
    format.red_mask = 0xF800;
    format.green_mask = 0x07E0;
    format.blue_mask = 0x001F;
    return format;
}

void scribble(Framebuffer& fb)
{
    std::uint32_t state = 12345;
    for (auto& pixel : fb.pixels) {
        // Unsigned arithmetic wraps, so the pattern is the same on every run; the shift leaves a
        // 24-bit value with a zero top byte.
        state = state * 1664525u + 1013904223u;
        pixel = state >> 8;
    }
}

struct Case {
    int width, height;
    Rect area;
    PixelFormat format;
};

// Whole rows in one piece, a row that exactly fills it, rows split into parts, a part of the
// picture, two-byte pixels.
TEST(WriteArea, TheFileHoldsWhatConvertingIntoMemoryGives)
{
    const Case cases[] = {
        {1, 1, {0, 0, 1, 1}, opaque_argb()},
        {400, 150, {0, 0, 400, 150}, opaque_argb()},
        {4096, 3, {0, 0, 4096, 3}, opaque_argb()},
        {4097, 3, {0, 0, 4097, 3}, opaque_argb()},
        {9000, 2, {17, 0, 9000, 2}, opaque_argb()},
        {300, 200, {10, 20, 290, 190}, opaque_argb()},
        {9000, 3, {0, 0, 9000, 3}, rgb565()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.format.bytes_per_pixel << " bytes a pixel");
        Framebuffer fb(c.width, c.height);
        scribble(fb);
        const std::size_t stride = static_cast<std::size_t>(c.area.width()) * static_cast<std::size_t>(c.format.bytes_per_pixel);
        std::vector<char> expected(stride * static_cast<std::size_t>(c.area.height()));
        win32::host::convert_area(c.format, fb, c.area, expected.data(), stride, {0, 0});

        const int file = memfd_create("write-area-test", MFD_CLOEXEC);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate(file, static_cast<off_t>(expected.size())), 0);
        EXPECT_TRUE(win32::host::write_area(c.format, fb, c.area, file));
        // One byte longer than expected, so that pread would return more if the file had grown;
        // the spare byte is dropped before the comparison.
        std::vector<char> written(expected.size() + 1);
        EXPECT_EQ(pread(file, written.data(), written.size(), 0), static_cast<ssize_t>(expected.size()));
        written.pop_back();
        EXPECT_TRUE(written == expected);
        close(file);
    }
}

TEST(WriteArea, AFullFileIsFalseWithItsCause)
{
    Framebuffer fb(64, 4);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Cleared first, so that a value left by an earlier call cannot pass for the cause of this
    // failure.
    errno = 0;
    EXPECT_FALSE(win32::host::write_area(opaque_argb(), fb, fb.device_bounds(), full));
    EXPECT_EQ(errno, ENOSPC);
    close(full);
}

}  // namespace
