#include "win32/user/icons.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "win32/gdi/raster.h"

namespace win32::user {
namespace {

constexpr gdi::Pixel kRed = gdi::rgb(255, 0, 0);
constexpr gdi::Pixel kDarkRed = gdi::rgb(128, 0, 0);
constexpr gdi::Pixel kWhite = gdi::rgb(255, 255, 255);
constexpr gdi::Pixel kBlack = gdi::rgb(0, 0, 0);
constexpr gdi::Pixel kYellow = gdi::rgb(255, 255, 0);
constexpr gdi::Pixel kBlue = gdi::rgb(0, 0, 255);

// A question mark, 10 x 16; '#' is ink.
constexpr std::string_view kQuestionMark[] = {
    "..######..", ".########.", "###....###", "###....###", ".......###", "......###.",
    ".....###..", "....###...", "....###...", "....###...", "..........", "..........",
    "....###...", "....###...", "....###...", "..........",
};

void plot(gdi::Framebuffer& fb, Point at, int x, int y, gdi::Pixel color)
{
    gdi::fill_rect(fb, {at.x + x, at.y + y, at.x + x + 1, at.y + y + 1}, fb.bounds(), color);
}

void box(gdi::Framebuffer& fb, Point at, Rect r, gdi::Pixel color)
{
    gdi::fill_rect(fb, r.offset(at.x, at.y), fb.bounds(), color);
}

// Distance of a pixel's centre from the icon's centre.
double from_centre(int x, int y) { return std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0); }

// A disc of radius 15 with a one-pixel outline.
void disc(gdi::Framebuffer& fb, Point at, gdi::Pixel inside, gdi::Pixel outline)
{
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const double d = from_centre(x, y);
            if (d <= 15.0) plot(fb, at, x, y, d > 14.0 ? outline : inside);
        }
    }
}

void stop_sign(gdi::Framebuffer& fb, Point at)
{
    disc(fb, at, kRed, kDarkRed);
    for (int y = 9; y < 23; ++y) {
        for (int x = 9; x < 23; ++x) {
            const int dx = x - 9;
            const int dy = y - 9;
            if (std::abs(dx - dy) <= 1 || std::abs(dx + dy - 13) <= 1) plot(fb, at, x, y, kWhite);
        }
    }
}

void warning_sign(gdi::Framebuffer& fb, Point at)
{
    // A triangle standing on its base, apex at the top centre.
    for (int y = 2; y < 30; ++y) {
        const double half = (y + 0.5 - 2.0) * 15.0 / 28.0;
        for (int x = 0; x < kIconSize; ++x) {
            const double off = std::abs(x + 0.5 - 16.0);
            if (off > half + 0.5) continue;
            const bool edge = off > half - 1.0 || y == 29;
            plot(fb, at, x, y, edge ? kBlack : kYellow);
        }
    }
    box(fb, at, {15, 10, 18, 22}, kBlack);
    box(fb, at, {15, 24, 18, 27}, kBlack);
}

void information_sign(gdi::Framebuffer& fb, Point at)
{
    disc(fb, at, kWhite, kBlack);
    box(fb, at, {14, 6, 18, 10}, kBlue);
    box(fb, at, {12, 12, 18, 14}, kBlue);
    box(fb, at, {14, 12, 18, 24}, kBlue);
    box(fb, at, {12, 24, 20, 26}, kBlue);
}

void question_sign(gdi::Framebuffer& fb, Point at)
{
    disc(fb, at, kWhite, kBlack);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (kQuestionMark[y][static_cast<std::size_t>(x)] == '#') plot(fb, at, 11 + x, 8 + y, kBlue);
        }
    }
}

// The application icon at `size` (16 or 32): a window with a black outline and a shadow to its
// right and below, a navy caption and a white client area; the rest transparent.
host::Icon application_icon(int size)
{
    host::Icon icon;
    icon.size = size;
    icon.argb.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    const auto fill = [&](int left, int top, int right, int bottom, std::uint32_t argb) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) icon.argb[static_cast<std::size_t>(y * size + x)] = argb;
    };
    const int k = size / 16;  // the 16-pixel design, each pixel k x k
    fill(2 * k, 3 * k, 15 * k, 14 * k, 0xFF808080);   // the shadow
    fill(1 * k, 2 * k, 14 * k, 13 * k, 0xFF000000);   // the outline
    fill(2 * k, 3 * k, 13 * k, 12 * k, 0xFFFFFFFF);   // the client area
    fill(2 * k, 3 * k, 13 * k, 5 * k, 0xFF000080);    // the caption
    return icon;
}

}  // namespace

std::shared_ptr<const std::vector<host::Icon>> class_icon(HICON icon)
{
    if (icon != LoadIconA(nullptr, IDI_APPLICATION)) return nullptr;
    // Drawn once: every present of the window carries the same pictures.
    static const auto pictures =
        std::make_shared<const std::vector<host::Icon>>(std::vector<host::Icon>{application_icon(16), application_icon(32)});
    return pictures;
}

BoxIcon icon_for_style(UINT style)
{
    switch (style & 0xF0u) {
    case 0x10: return BoxIcon::stop;         // MB_ICONERROR, MB_ICONHAND, MB_ICONSTOP
    case 0x20: return BoxIcon::question;     // MB_ICONQUESTION
    case 0x30: return BoxIcon::warning;      // MB_ICONWARNING, MB_ICONEXCLAMATION
    case 0x40: return BoxIcon::information;  // MB_ICONINFORMATION, MB_ICONASTERISK
    default: return BoxIcon::none;
    }
}

void draw_icon(gdi::Framebuffer& fb, Point at, BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::stop: stop_sign(fb, at); break;
    case BoxIcon::question: question_sign(fb, at); break;
    case BoxIcon::warning: warning_sign(fb, at); break;
    case BoxIcon::information: information_sign(fb, at); break;
    case BoxIcon::none: break;
    }
}

}  // namespace win32::user
