// MessageBoxA: the layer draws the box, the host shows it modally; every box has one OK button.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/host/host.h"
#include "win32/user/classic_look.h"

namespace win32::user {
namespace {

constexpr int kMargin = 14;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r' || c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

void draw_button(gdi::Framebuffer& fb, const Rect& r)
{
    draw_raised_edge(fb, r);
    const int inset = (r.width() - gdi::text_width("OK")) / 2;
    gdi::draw_text_in(fb, r, inset, "OK", kText);
}

host::MessageBoxView render(const std::string& caption, const std::string& text)
{
    host::MessageBoxView box;
    box.caption = caption;
    box.text = text;
    box.lines = split_lines(text);
    int text_width = 0;
    for (const std::string& line : box.lines) text_width = std::max(text_width, gdi::text_width(line));
    const int line_height = gdi::line_height() + 2;
    const int width = std::max(text_width, 2 * kButtonWidth) + 2 * kMargin;
    const int text_height = line_height * static_cast<int>(box.lines.size());
    const int height = kMargin + text_height + kMargin + kButtonHeight + kMargin;
    auto picture = std::make_shared<gdi::Framebuffer>(width, height);
    gdi::fill_rect(*picture, picture->bounds(), picture->bounds(), kFace);
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        gdi::draw_text(*picture, {kMargin, kMargin + static_cast<int>(i) * line_height}, box.lines[i], kText,
                       picture->bounds());
    }
    const int button_top = kMargin + text_height + kMargin;
    box.ok_button = {(width - kButtonWidth) / 2, button_top, (width + kButtonWidth) / 2, button_top + kButtonHeight};
    draw_button(*picture, box.ok_button);
    box.picture = std::move(picture);
    return box;
}

}  // namespace
}  // namespace win32::user

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    (void)hWnd;
    (void)uType;
    // A missing caption reads "Error", as documented.
    const std::string caption = lpCaption != nullptr ? lpCaption : "Error";
    win32::host::current().message_box(win32::user::render(caption, lpText != nullptr ? lpText : ""));
    return IDOK;
}
