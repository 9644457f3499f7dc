// Text through FreeType. W32_FONT names a face file to use instead of looking for one. Else the
// face is found without fontconfig when the usual Debian path holds it (fontconfig's first
// query costs about 10 ms), and otherwise fontconfig picks a sans face. A missing font is
// reported once on stderr and text is then left out.
#include "win32/gdi/text.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "win32/control.h"

namespace win32::gdi {
namespace {

constexpr int kPixelSize = 11;
constexpr const char* kUsualFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Glyph {
    bool loaded = false;
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::basic_string<unsigned char> coverage;
};

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int ascent = 9;
    int descent = 3;
    std::array<Glyph, 256> glyphs;

    ~Font()
    {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// fontconfig is loaded only when it is needed, so its libraries cost nothing at start-up when
// the usual face is there. Its C interface is declared here by the few calls used.
std::string ask_fontconfig()
{
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return {};
    using NameParse = void* (*)(const unsigned char*);
    using Substitute = int (*)(void*, void*, int);
    using DefaultSubstitute = void (*)(void*);
    using Match = void* (*)(void*, void*, int*);
    using GetString = int (*)(const void*, const char*, int, unsigned char**);
    using Destroy = void (*)(void*);
    const auto name_parse = reinterpret_cast<NameParse>(dlsym(library, "FcNameParse"));
    const auto substitute = reinterpret_cast<Substitute>(dlsym(library, "FcConfigSubstitute"));
    const auto default_substitute = reinterpret_cast<DefaultSubstitute>(dlsym(library, "FcDefaultSubstitute"));
    const auto match_font = reinterpret_cast<Match>(dlsym(library, "FcFontMatch"));
    const auto get_string = reinterpret_cast<GetString>(dlsym(library, "FcPatternGetString"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(library, "FcPatternDestroy"));
    std::string path;
    if (name_parse != nullptr && substitute != nullptr && default_substitute != nullptr && match_font != nullptr &&
        get_string != nullptr && destroy != nullptr) {
        constexpr int kMatchPattern = 0;  // FcMatchPattern
        constexpr int kResultMatch = 0;   // FcResultMatch
        void* pattern = name_parse(reinterpret_cast<const unsigned char*>("sans"));
        if (pattern != nullptr) {
            substitute(nullptr, pattern, kMatchPattern);
            default_substitute(pattern);
            int result = 0;
            if (void* match = match_font(nullptr, pattern, &result)) {
                unsigned char* file = nullptr;
                if (get_string(match, "file", 0, &file) == kResultMatch && file != nullptr) {
                    path = reinterpret_cast<const char*>(file);
                }
                destroy(match);
            }
            destroy(pattern);
        }
    }
    // fontconfig stays loaded: unloading a library that may have registered handlers is unsafe.
    return path;
}

std::string find_face_path()
{
    if (const char* chosen = std::getenv("W32_FONT"); chosen != nullptr && *chosen != '\0') return chosen;
    struct stat info {};
    if (::stat(kUsualFace, &info) == 0) return kUsualFace;
    return ask_fontconfig();
}

// The font, loaded on first use; nullptr when there is none.
Font* font()
{
    static Font loaded;
    static bool tried = false;
    static bool usable = false;
    if (tried) return usable ? &loaded : nullptr;
    tried = true;
    const std::string path = find_face_path();
    if (path.empty() || FT_Init_FreeType(&loaded.library) != 0 ||
        FT_New_Face(loaded.library, path.c_str(), 0, &loaded.face) != 0 ||
        FT_Set_Pixel_Sizes(loaded.face, 0, kPixelSize) != 0) {
        std::fprintf(stderr, "%s: no usable sans font (%.200s); text is not drawn\n", program_name(),
                     path.empty() ? "fontconfig found none" : path.c_str());
        return nullptr;
    }
    loaded.ascent = static_cast<int>(loaded.face->size->metrics.ascender >> 6);
    loaded.descent = static_cast<int>(-(loaded.face->size->metrics.descender >> 6));
    usable = true;
    return &loaded;
}

const Glyph& glyph(Font& f, unsigned char code)
{
    Glyph& g = f.glyphs[code];
    if (g.loaded) return g;
    g.loaded = true;
    if (FT_Load_Char(f.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
    const FT_GlyphSlot slot = f.face->glyph;
    g.advance = static_cast<int>(slot->advance.x >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    for (int y = 0; y < g.rows; ++y) {
        const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
        g.coverage.append(row, row + g.width);
    }
    return g;
}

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

int text_width(std::string_view text)
{
    Font* f = font();
    if (f == nullptr) return 6 * static_cast<int>(text.size());
    int width = 0;
    for (char c : text) width += glyph(*f, static_cast<unsigned char>(c)).advance;
    return width;
}

int line_height()
{
    Font* f = font();
    return f == nullptr ? 12 : f->ascent + f->descent;
}

void draw_text(Framebuffer& fb, Point top_left, std::string_view text, Pixel color, const Rect& clip)
{
    Font* f = font();
    if (f == nullptr) return;
    const Rect area = intersect(clip, fb.bounds());
    int pen_x = top_left.x;
    const int baseline = top_left.y + f->ascent;
    for (char c : text) {
        const Glyph& g = glyph(*f, static_cast<unsigned char>(c));
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const Point p{pen_x + g.left + x, baseline - g.top + y};
                const unsigned alpha = g.coverage[static_cast<std::size_t>(y * g.width + x)];
                if (alpha == 0 || !area.contains(p)) continue;
                Pixel& target = fb.row(p.y)[p.x];
                target = blend(target, color, alpha);
            }
        }
        pen_x += g.advance;
    }
}

void draw_text_in(Framebuffer& fb, const Rect& box, int inset, std::string_view text, Pixel color)
{
    const int top = box.top + (box.height() - line_height()) / 2;
    draw_text(fb, {box.left + inset, top}, text, color, box);
}

}  // namespace win32::gdi
