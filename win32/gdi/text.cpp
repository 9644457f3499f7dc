// Text from the faces compiled into the layer, at the framebuffer's scale. W32_FONT=FILE renders
// that file instead, for both weights; a file that cannot be used is one line on stderr and the
// built-in faces stay. A scale with no built-in face is rendered at run time from the same
// faces' files; where that cannot be done, the nearest built-in size serves, after one line.
#include "win32/gdi/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "win32/control.h"
#include "win32/gdi/face.h"
#include "win32/gdi/face_file.h"

namespace win32::gdi {
namespace {

struct Rendered {
    Scale scale;
    Weight weight;
    std::unique_ptr<LoadedFace> face;  // null: it could not be had
};

std::vector<Rendered>& rendered()
{
    static std::vector<Rendered> faces;
    return faces;
}

const char* chosen_file()
{
    const char* path = std::getenv("W32_FONT");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

const Face* built_in(Weight weight, Scale scale)
{
    for (int i = 0; i < kBuiltInScaleCount; ++i) {
        if (kBuiltInScales[i] == scale) return weight == Weight::bold ? kBoldFaces[i] : kRegularFaces[i];
    }
    return nullptr;
}

const Face& nearest_built_in(Weight weight, Scale scale)
{
    int best = 0;
    for (int i = 1; i < kBuiltInScaleCount; ++i) {
        if (std::fabs(kBuiltInScales[i].value() - scale.value()) < std::fabs(kBuiltInScales[best].value() - scale.value()))
            best = i;
    }
    return weight == Weight::bold ? *kBoldFaces[best] : *kRegularFaces[best];
}

// A face rendered at run time, once per weight and scale; null where it cannot be.
const LoadedFace* render(const std::string& path, Weight weight, Scale scale, bool for_user)
{
    for (const Rendered& r : rendered()) {
        if (r.scale == scale && r.weight == weight) return r.face.get();
    }
    std::string error;
    auto loaded = load_face_file(path, scale, error);
    if (loaded == nullptr && for_user) {
        std::fprintf(stderr, "%s: cannot use the font %s: %s; the built-in face is used\n", program_name(),
                     printable(path).c_str(), error.c_str());
    } else if (loaded == nullptr) {
        std::fprintf(stderr, "%s: cannot render text at scale %g from %s: %s; the nearest built-in size is used\n",
                     program_name(), scale.value(), printable(path).c_str(), error.c_str());
    }
    const LoadedFace* face = loaded.get();
    rendered().push_back({scale, weight, std::move(loaded)});
    return face;
}

const Face& face(Weight weight, Scale scale = {})
{
    // A user's file is one face for both weights, and a failure for one scale is for every scale.
    if (const char* path = chosen_file()) {
        static bool usable = true;
        if (usable) {
            if (const LoadedFace* loaded = render(path, Weight::regular, scale, true)) return loaded->face;
            usable = false;
        }
    }
    if (const Face* face = built_in(weight, scale)) return *face;
    static bool renderable = true;
    if (renderable) {
        const std::string path =
            std::string(PLOTVANE_FACE_DIR) + (weight == Weight::bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
        if (const LoadedFace* loaded = render(path, weight, scale, false)) return loaded->face;
        renderable = false;
    }
    return nearest_built_in(weight, scale);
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

// The layout is in logical pixels, from the face at scale 1; the glyphs are the device size's,
// set from the line's scaled start on its scaled baseline.
void draw_text(Framebuffer& fb, Point top_left, std::string_view text, Pixel color, const Rect& clip, Weight weight)
{
    const Face& f = face(weight, fb.scale);
    const Rect area = intersect(to_device(clip, fb.scale), fb.device_bounds());
    int pen_x = to_device(top_left.x, fb.scale);
    const int baseline = to_device(top_left.y + ascent(), fb.scale);
    for (char c : text) {
        const GlyphBitmap& g = f.glyphs[static_cast<unsigned char>(c)];
        const unsigned char* coverage = f.coverage + g.offset;
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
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
