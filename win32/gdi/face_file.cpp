/*
 * Reads a whole face file into memory, renders character codes 0 to 255 with FreeType, and returns
 * their metrics beside one shared buffer of 8-bit coverage. load_face_file runs the steps in
 * order: read_file, the function table from freetype(), a face opened on the bytes, its size, then
 * render_glyphs. A failing step leaves its reason in `error` and gives nullptr. The FreeType
 * library object and face last for one call, while the table of resolved functions is static and
 * shared by later calls.
 */
#include "win32/gdi/face_file.h"

#include <fcntl.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "win32/host/library.h"

namespace win32::gdi {
namespace {

constexpr off_t kMaxFileSize = 64 << 20;

// The few FreeType calls used, resolved from the library at run time.
struct FreeType {
    decltype(&FT_Init_FreeType) init = nullptr;
    decltype(&FT_New_Memory_Face) new_memory_face = nullptr;
    decltype(&FT_Set_Pixel_Sizes) set_pixel_sizes = nullptr;
    decltype(&FT_Set_Char_Size) set_char_size = nullptr;
    decltype(&FT_Load_Char) load_char = nullptr;
    decltype(&FT_Done_Face) done_face = nullptr;
    decltype(&FT_Done_FreeType) done = nullptr;
};

// Loaded once, the first time a face file is asked for.
const FreeType* freetype(std::string& error)
{
    static FreeType calls;
    static host::Library library("libfreetype.so.6");
    // The chain stops at the first symbol that does not resolve. The outcome is kept for the life
    // of the process, so a failed load is not tried again, though its message is set on each call.
    static const bool usable = library.loaded() && library.resolve("FT_Init_FreeType", calls.init) &&
                               library.resolve("FT_New_Memory_Face", calls.new_memory_face) &&
                               library.resolve("FT_Set_Pixel_Sizes", calls.set_pixel_sizes) &&
                               library.resolve("FT_Set_Char_Size", calls.set_char_size) &&
                               library.resolve("FT_Load_Char", calls.load_char) &&
                               library.resolve("FT_Done_Face", calls.done_face) &&
                               library.resolve("FT_Done_FreeType", calls.done);
    if (!usable) error = "FreeType: " + library.error();
    return usable ? &calls : nullptr;
}

// Regular files only: a FIFO, a device or a directory is refused without blocking on it.
bool read_file(const std::string& path, std::vector<unsigned char>& bytes, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Checked on the open descriptor, so the type and size belong to the file being read even if
    // the path is replaced meanwhile.
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode)) error = "not a regular file";
    else if (info.st_size > kMaxFileSize) error = "larger than 64 MiB";
    // `error` doubles as the failure flag, so it must arrive empty: leftover text would refuse a
    // good file.
    ok = ok && error.empty();
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        // read may return fewer bytes than asked, so `done` advances until the size from fstat is
        // reached. An empty file skips the loop and counts as read.
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? std::strerror(errno) : "the file shrank while it was read";
                ok = false;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
    }
    ::close(fd);
    return ok;
}

// Clamps while still a long, before the casts can drop bits: with limit 64, 100 gives 64 and -100
// gives -64.
int held(long value, long limit) { return static_cast<int>(std::clamp(value, -limit, limit)); }

void render_glyphs(const FreeType& ft, FT_Face face, long limit, LoadedFace& out)
{
    const auto held = [limit](long value) { return ::win32::gdi::held(value, limit); };
    const auto extent = static_cast<unsigned>(limit);
    out.glyphs.assign(256, GlyphBitmap{});
    for (unsigned code = 0; code < 256; ++code) {
        GlyphBitmap& g = out.glyphs[code];
        // Set before anything can fail, so a skipped glyph still has a valid offset, with zero
        // width and rows.
        g.offset = static_cast<std::uint32_t>(out.coverage.size());
        if (ft.load_char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        // Advances are in 64ths of a pixel: 640 >> 6 is 10. Stored before the bitmap is checked,
        // so a space, which has no bitmap, still moves the pen.
        g.advance = static_cast<std::int16_t>(std::max(0, held(slot->advance.x >> 6)));
        const FT_Bitmap& bitmap = slot->bitmap;
        // Only 8-bit coverage within the limits is kept; anything else draws nothing.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width > extent || bitmap.rows > extent ||
            bitmap.buffer == nullptr)
            continue;
        g.left = static_cast<std::int16_t>(held(slot->bitmap_left));
        g.top = static_cast<std::int16_t>(held(slot->bitmap_top));
        g.width = static_cast<std::uint16_t>(bitmap.width);
        g.rows = static_cast<std::uint16_t>(bitmap.rows);
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            // Pitch is signed and may exceed the width. The cast keeps the product signed, and
            // copying just `width` bytes packs the rows without padding.
            const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
            out.coverage.insert(out.coverage.end(), row, row + bitmap.width);
        }
    }
}

}  // namespace

std::unique_ptr<LoadedFace> load_face_file(const std::string& path, Scale scale, std::string& error)
{
    // The size in 64ths of a pixel; whole sizes as pixel sizes, as the built-in faces are made.
    const long size64 = static_cast<long>(kFacePixelSize) * 64 * scale.num / scale.den;
    // Scale 5/4 raises the limit from 64 to 80; a scale below 1 leaves it at 64.
    const long limit = std::max(long{kMaxGlyphExtent}, long{kMaxGlyphExtent} * scale.num / scale.den);
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes, error)) return nullptr;
    const FreeType* ft = freetype(error);
    if (ft == nullptr) return nullptr;
    FT_Library library = nullptr;
    if (ft->init(&library) != 0) {
        error = "FreeType does not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    auto loaded = std::make_unique<LoadedFace>();
    // FreeType reads from `bytes` without copying, so the vector must outlive the face. At 72 dpi
    // a point is one pixel, so size64 passes unchanged as a character size.
    if (ft->new_memory_face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0 ||
        (size64 % 64 == 0 ? ft->set_pixel_sizes(face, 0, static_cast<FT_UInt>(size64 / 64))
                          : ft->set_char_size(face, 0, size64, 72, 72)) != 0) {
        error = "not a face FreeType can render";
        loaded.reset();
    } else {
        render_glyphs(*ft, face, limit, *loaded);
        const int ascent = std::max(0, held(face->size->metrics.ascender >> 6, limit));
        // The descender is negative below the baseline, and the shift rounds down before the sign
        // flips: -200 >> 6 is -4, giving 4.
        const int descent = std::max(0, held(-(face->size->metrics.descender >> 6), limit));
        // Taken after rendering, since growing `coverage` can move its storage. The pointers refer
        // to this object's own vectors, so a copied LoadedFace would still point into the source.
        loaded->face = {ascent, descent, loaded->glyphs.data(),
                        loaded->coverage.empty() ? nullptr : loaded->coverage.data()};
    }
    // Also reached when just the size was refused, with the face already open.
    if (face != nullptr) ft->done_face(face);
    ft->done(library);
    return loaded;
}

}  // namespace win32::gdi
