// Text from the faces compiled into the layer. W32_FONT=FILE renders that file instead, for
// both weights; a file that cannot be used is one line on stderr and the built-in faces stay.
#include "win32/gdi/text.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "win32/control.h"
#include "win32/gdi/face.h"
#include "win32/gdi/face_file.h"

namespace win32::gdi {
namespace {

const Face& face(Weight weight)
{
    // The variable is read and the file loaded on the first call only, so a bad file is reported
    // once and later changes to the environment have no effect. An empty value counts as unset.
    static const std::unique_ptr<LoadedFace> chosen = [] {
        const char* path = std::getenv("W32_FONT");
        if (path == nullptr || *path == '\0') return std::unique_ptr<LoadedFace>{};
        std::string error;
        auto loaded = load_face_file(path, error);
        if (loaded == nullptr) {
            std::fprintf(stderr, "%s: cannot use the font %s: %s; the built-in face is used\n", program_name(),
                         printable(path).c_str(), error.c_str());
        }
        return loaded;
    }();
    if (chosen != nullptr) return chosen->face;
    return weight == Weight::bold ? kBoldFace : kRegularFace;
}

// Mixes each 8-bit channel by alpha, with 127 added to round to nearest: 100 under 200 at alpha
// 150 gives 40627 / 255 = 159. A channel cannot exceed 255, so nothing carries into its neighbour.
Pixel blend(Pixel under, Pixel over, unsigned alpha)
{
    Pixel out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned a = (under >> shift) & 0xFFu;
        const unsigned b = (over >> shift) & 0xFFu;
        out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

// Sums the same advances that move the pen in draw_text. Each byte is one glyph, and the unsigned
// cast keeps bytes from 0x80 up from becoming negative indexes.
int text_width(std::string_view text, Weight weight)
{
    const Face& f = face(weight);
    int width = 0;
    for (char c : text) width += f.glyphs[static_cast<unsigned char>(c)].advance;
    return width;
}

int line_height()
{
    const Face& f = face(Weight::regular);
    return f.ascent + f.descent;
}

int ascent() { return face(Weight::regular).ascent; }

void draw_text(Framebuffer& fb, Point top_left, std::string_view text, Pixel color, const Rect& clip, Weight weight)
{
    const Face& f = face(weight);
    // Clipping to the framebuffer as well keeps the pixel write below in bounds whatever clip the
    // caller gives.
    const Rect area = intersect(clip, fb.bounds());
    int pen_x = top_left.x;
    const int baseline = top_left.y + f.ascent;
    for (char c : text) {
        const GlyphBitmap& g = f.glyphs[static_cast<unsigned char>(c)];
        const unsigned char* coverage = f.coverage + g.offset;
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
                // Glyph tops are measured upwards from the baseline while y grows downwards:
                // baseline 22 and top 9 put the first row at 13.
                const Point p{pen_x + g.left + x, baseline - g.top + y};
                const unsigned alpha = coverage[y * g.width + x];
                if (alpha == 0 || !area.contains(p)) continue;
                Pixel& target = fb.row(p.y)[p.x];
                target = blend(target, color, alpha);
            }
        }
        pen_x += g.advance;
    }
}

void draw_text_in(Framebuffer& fb, const Rect& box, int inset, std::string_view text, Pixel color, Weight weight)
{
    // A 15-pixel line in a 20-pixel box starts 2 pixels down. A taller line starts above the box,
    // and the box as clip trims it.
    const int top = box.top + (box.height() - line_height()) / 2;
    draw_text(fb, {box.left + inset, top}, text, color, box, weight);
}

}  // namespace win32::gdi
