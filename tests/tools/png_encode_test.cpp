// The snapshot's own PNG encoder: what it writes decodes, by zlib and by libpng, to exactly the
// picture, whatever the picture is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "picture.h"
#include "tools/png_encode.h"

namespace {

using win32::gdi::Framebuffer;
using win32::gdi::Pixel;

// The IDAT's contents inflated by zlib, which checks the stream's checksum; empty when it fails.
std::vector<unsigned char> inflate_idat(const std::vector<unsigned char>& png)
{
    // The encoder may split its stream over several IDAT chunks, so their data is joined in file
    // order before zlib sees it. One chunk alone need not be a whole zlib stream.
    std::vector<unsigned char> idat;
    // The walk starts after the 8-byte signature. A chunk takes 12 bytes besides its data: a
    // big-endian length, a type and a CRC, four bytes each, so the condition keeps the length and
    // type readable. The CRC is stepped over, not checked.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) | (std::size_t{png[at + 2]} << 8) | png[at + 3];
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "IDAT") {
            idat.insert(idat.end(), png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length));
        }
        at += 12 + length;
    }
    // Room for the widest rows the header allows: RGB, three bytes a pixel.
    const std::size_t width = (std::size_t{png[16]} << 24) | (std::size_t{png[17]} << 16) | (std::size_t{png[18]} << 8) | png[19];
    // IHDR is the first chunk, so its data starts at byte 8 + 8 = 16: the width fills bytes 16 to
    // 19 and the height bytes 20 to 23.
    const std::size_t height = (std::size_t{png[20]} << 24) | (std::size_t{png[21]} << 16) | (std::size_t{png[22]} << 8) | png[23];
    // The leading 1 in each row is its filter byte. A 13x5 picture gets 5 * (1 + 39) + 1 = 201
    // bytes; an indexed one needs fewer, and the resize below cuts the buffer to what was really
    // written.
    std::vector<unsigned char> raw(height * (1 + width * 3) + 1);
    // uncompress reads the buffer's capacity from size and writes the inflated length back to it.
    // A stream that would overrun the buffer is an error too, so it also ends in the empty result.
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK) return {};
    raw.resize(size);
    return raw;
}

// A chunk's data, or empty.
std::vector<unsigned char> chunk_of(const std::vector<unsigned char>& png, const char* type)
{
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) | (std::size_t{png[at + 2]} << 8) | png[at + 3];
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == type) {
            return {png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length)};
        }
        at += 12 + length;
    }
    // A truecolour file without a PLTE chunk ends here, and rows_of then takes its RGB branch
    // without looking at the palette.
    return {};
}

// What the rows must inflate to, by the file's own header and palette: each row a filter byte
// of 0, then the pixels' palette indices packed at the file's depth, or red, green, blue.
std::vector<unsigned char> rows_of(const Framebuffer& fb, const win32::Rect& area, const std::vector<unsigned char>& png)
{
    const std::vector<unsigned char> header = chunk_of(png, "IHDR");
    const std::vector<unsigned char> palette = chunk_of(png, "PLTE");
    // IHDR's data is 13 bytes: width and height in four each, then the bit depth at 8 and the
    // colour type at 9, where 3 is indexed and 2 is RGB. The check keeps both reads in range.
    if (header.size() != 13) return {};
    const int depth = header[8];
    const bool indexed = header[9] == 3;
    std::vector<unsigned char> raw;
    for (int y = area.top; y < area.bottom; ++y) {
        raw.push_back(0);
        // Counts the pixels already packed into the current byte. It starts again at 0 in each row
        // because PNG rows begin on a whole byte.
        int filled = 0;
        for (int x = area.left; x < area.right; ++x) {
            // Only the low 24 bits are colour, and the same mask is used wherever pixels are
            // compared, so a stray high byte never counts as a difference.
            const Pixel p = fb.at(x, y) & 0xFFFFFF;
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
            if (!indexed) {
                raw.insert(raw.end(), rgb, rgb + 3);
                continue;
            }
            // A linear search for the first palette entry with these three bytes. The palette
            // comes from the file itself, so the encoder may order its colours as it likes.
            std::size_t index = 0;
            while (index * 3 + 2 < palette.size() && !std::equal(rgb, rgb + 3, palette.begin() + static_cast<long>(index * 3))) ++index;
            if (index * 3 + 2 >= palette.size()) return {};  // a colour the palette lacks
            if (filled == 0) raw.push_back(0);
            // Pixels fill a byte from its high bits down. At depth 2, index 3 as the second pixel
            // of a byte is shifted by 8 - 2 * 2 = 4 and sets 0x30. A row of 13 pixels at depth 1
            // takes two bytes, the last three bits staying 0.
            raw.back() = static_cast<unsigned char>(raw.back() | (index << (8 - depth * (filled + 1))));
            // At depth 8 the modulus is 1, so filled stays 0 and each pixel opens a byte of its
            // own.
            filled = (filled + 1) % (8 / depth);
        }
    }
    return raw;
}

// The file zlib and libpng both read back to exactly the picture, at the fewest bits a pixel
// its colours need.
void expect_round_trip(const Framebuffer& fb, const win32::Rect& area, const std::string& what)
{
    const std::vector<unsigned char> png = tools::encode_png(fb, area);
    const std::vector<unsigned char> expected = rows_of(fb, area, png);
    // Both helpers return an empty vector on failure, so without this check two failures would
    // compare equal below and pass.
    EXPECT_FALSE(expected.empty()) << what;
    EXPECT_EQ(inflate_idat(png), expected) << what << ": zlib inflates it, checksum and all, to the rows";
    std::vector<Pixel> colours;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) colours.push_back(fb.at(x, y) & 0xFFFFFF);
    // std::unique drops only neighbours that are equal, so the colours must be sorted before they
    // are counted.
    std::sort(colours.begin(), colours.end());
    const std::size_t count = static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
    const std::vector<unsigned char> header = chunk_of(png, "IHDR");
    // The two checks below index header[9] and header[8]. A failed ASSERT returns from this helper
    // only; the calling test goes on unless it looks for the failure itself.
    ASSERT_EQ(header.size(), 13u) << what;
    EXPECT_EQ(header[9], count <= 256 ? 3 : 2) << what << ": indexed where it can be";
    // The smallest depth that can number the colours: 2 colours take 1 bit, 3 take 2, 5 take 4 and
    // 17 take 8. Past 256 the file is RGB, where 8 is the depth of each sample.
    EXPECT_EQ(header[8], count > 256 ? 8 : count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8) << what << ": " << count << " colours";
    // The process id keeps test processes running side by side from overwriting each other's file.
    const std::string file = (std::filesystem::temp_directory_path() / ("plotvane-encode-" + std::to_string(getpid()) + ".png")).string();
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
    }
    const test_support::Picture decoded = test_support::read_png(file);
    // Removed before the ASSERTs, which would return at once on failure and leave the file behind.
    std::filesystem::remove(file);
    ASSERT_EQ(decoded.width, area.width()) << what << ": libpng reads it";
    ASSERT_EQ(decoded.height, area.height()) << what;
    // One flag for the whole picture, and both loops stop at the first difference, so a broken
    // picture gives one message and not one for each pixel.
    bool same = true;
    for (int y = 0; y < area.height() && same; ++y)
        for (int x = 0; x < area.width() && same; ++x) same = decoded.pixel(x, y) == (fb.at(area.left + x, area.top + y) & 0xFFFFFF);
    EXPECT_TRUE(same) << what << ": every pixel as it was";
}

TEST(PngEncodeTest, EveryKindOfPictureDecodesToItself)
{
    // A fixed seed makes the noise the same picture in each run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Case {
        const char* what;
        int width, height;
        std::function<Pixel(int x, int y)> pixel;
        win32::Rect area;  // empty: the whole picture
    };
    // The 256 and 257 colour cases stand on either side of the palette's limit. The last wide case
    // has 600 colours, so its rows are RGB: 11000 * 3 + 1 = 33001 bytes, past deflate's 32768-byte
    // window. In the high bits case the pixels differ only above bit 23, so they count as one
    // colour.
    const Case cases[] = {
        {"one pixel", 1, 1, [](int, int) { return 0x123456u; }, {}},
        {"flat", 400, 150, [](int, int) { return 0x404040u; }, {}},
        {"runs across a match's longest length", 700, 3, [](int x, int) { return x < 87 ? 0x010203u : x < 174 ? 0xA6CAF0u : 0u; }, {}},
        {"rows that repeat, then change", 300, 40, [](int x, int y) { return y / 7 % 2 == 0 ? 0xC0C0C0u : (x % 5 == 0 ? 0xFFu : 0u); }, {}},
        {"noise", 97, 61, [&](int, int) { return static_cast<Pixel>(random() & 0xFFFFFF); }, {}},
        {"rows wider than deflate's window", 11000, 3, [](int x, int) { return x % 1000 < 500 ? 0xFF0000u : 0x00FF00u; }, {}},
        {"a part of the picture", 64, 64, [](int x, int y) { return static_cast<Pixel>((x * 4) << 8 | (y * 4)); }, {5, 7, 50, 60}},
        {"one pixel wide: rows shorter than a match", 1, 30, [](int, int y) { return y < 12 ? 0u : y < 20 ? 0xA6CAF0u : 0x404040u; }, {}},
        {"two colours, a width not of whole bytes", 13, 5, [](int x, int y) { return (x + y) % 3 == 0 ? 0xFFFFFFu : 0u; }, {}},
        {"four colours", 33, 4, [](int x, int) { return static_cast<Pixel>(x % 4 * 0x404040); }, {}},
        {"sixteen colours", 35, 6, [](int x, int y) { return static_cast<Pixel>((x + y) % 16 * 0x0F0F0F); }, {}},
        {"256 colours", 256, 3, [](int x, int) { return static_cast<Pixel>(x * 0x010101); }, {}},
        {"257 colours", 257, 3, [](int x, int) { return static_cast<Pixel>(x); }, {}},
        {"wider than the window, many colours", 11000, 3, [](int x, int) { return static_cast<Pixel>(x % 300 + (x / 300 % 2) * 0xFF0000); }, {}},
        {"the high bits are not the colour's", 20, 2, [](int x, int) { return static_cast<Pixel>((x % 2 == 0 ? 0xFF000000u : 0u) | 0x336699u); }, {}},
    };
    for (const Case& c : cases) {
        Framebuffer fb(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) fb.row(y)[x] = c.pixel(x, y);
        const win32::Rect area = c.area.empty() ? fb.bounds() : c.area;
        expect_round_trip(fb, area, c.what);
    }
}

// Pictures of every width a row's bytes can end at, with from one to 300 colours, rows that
// repeat for a while and rows that change here and there, as the program's do around its curve.
TEST(PngEncodeTest, ASweepOfSizesColoursAndRepeatsDecodesToItself)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + static_cast<int>(random() % 150);
        const int height = 1 + static_cast<int>(random() % 24);
        // An upper bound, not a count: a small picture may not use them all. Each third round may
        // go past 256 and so reach the RGB form; the others stay at 20 or fewer.
        const unsigned colours = 1 + static_cast<unsigned>(random() % (round % 3 == 0 ? 300 : 20));
        Framebuffer fb(width, height);
        for (int y = 0; y < height; ++y) {
            // The first row has none above it, so it is made fresh. Later rows are about evenly an
            // exact copy, a copy with one pixel redrawn, or fresh.
            if (y > 0 && random() % 3 == 0) {
                for (int x = 0; x < width; ++x) fb.row(y)[x] = fb.row(y - 1)[x];  // a repeat
            } else if (y > 0 && random() % 2 == 0) {
                for (int x = 0; x < width; ++x) fb.row(y)[x] = fb.row(y - 1)[x];
                fb.row(y)[random() % static_cast<unsigned>(width)] = static_cast<Pixel>(random() % colours * 0x010307);  // one changed
            } else {
                // About three pixels in four are 0, a background with scattered colours. The
                // multiplier is odd, so different indices stay different colours even when the
                // product passes 24 bits, as it does from index 254 on.
                for (int x = 0; x < width; ++x) fb.row(y)[x] = static_cast<Pixel>((random() % 4 == 0 ? random() % colours : 0) * 0x010307);
            }
        }
        expect_round_trip(fb, fb.bounds(), std::to_string(width) + "x" + std::to_string(height) + ", up to " + std::to_string(colours) + " colours");
        // The helper's failures do not stop this loop, so it stops itself, leaving the failing
        // size as the last one reported.
        if (HasFailure()) break;
    }
}

// The program's own pictures, as the tool writes them: no larger than libpng's default for the
// same pixels, and read back by zlib and by libpng to exactly those pixels.
TEST(PngEncodeTest, TheProgramsPicturesAreNoLargerThanLibpngsAndReadBack)
{
    const char* pictures[] = {"--do draw --whole-window", "--do clear --whole-window", "--client 3840x2160 --do draw",
                              "--client 3840x2160 --do clear", "--client 1x16384 --do clear", "--client 16384x1 --do clear"};
    const std::string file = (std::filesystem::temp_directory_path() / ("plotvane-sizes-" + std::to_string(getpid()) + ".png")).string();
    for (const char* args : pictures) {
        ASSERT_EQ(std::system((std::string(PLOTVANE_SNAPSHOT) + " " + args + " --out " + file).c_str()), 0) << args;
        std::vector<unsigned char> ours;
        if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
            // c is an int so that EOF stays distinct from the byte 0xFF.
            for (int c; (c = std::fgetc(in)) != EOF;) ours.push_back(static_cast<unsigned char>(c));
            std::fclose(in);
        }
        const test_support::Picture picture = test_support::read_png(file);
        ASSERT_GT(picture.width, 0) << args << ": libpng reads it";
        const std::vector<unsigned char> theirs = test_support::encode_with_libpng(picture);
        EXPECT_LE(ours.size(), theirs.size()) << args;
        // The picture was drawn in another process, so its pixels are rebuilt from libpng's
        // reading. The last check then sets zlib's view of the file against libpng's view of the
        // same file.
        Framebuffer fb(picture.width, picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) fb.row(y)[x] = picture.pixel(x, y);
        EXPECT_EQ(inflate_idat(ours), rows_of(fb, fb.bounds(), ours)) << args << ": zlib reads the same pixels";
    }
    std::filesystem::remove(file);
}

}  // namespace
