// MessageBoxA: the layer draws the box, the host shows it modally; every box has one OK button.
// Laid out as the platform lays it out: the style's icon at the top left, the text beside it
// (centred on the icon when shorter), the OK button centred below both, the box sized to fit;
// around it a dialog frame with the caption and its close box.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "win32/gdi/raster.h"
#include "win32/gdi/text.h"
#include "win32/host/host.h"
#include "win32/a11y/bridge.h"
#include "win32/user/message_box.h"
#include "win32/user/window.h"
#include "win32/user/classic_look.h"
#include "win32/user/frame.h"
#include "win32/user/icons.h"

namespace win32::user {
namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kDialogFrame = 3;  // a raised edge and one pixel of face
// However long the text, the box stays a picture a screen can show; what does not fit is cut.
constexpr int kMaxTextSide = 4000;

// A carriage return, a line feed or the pair of them breaks the line once.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (c == '\r' || c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// OK is the default push button and has the focus: a dark outline around its raised edge, and
// a dotted focus rectangle inside it around the text.
void draw_button(gdi::Framebuffer& fb, const Rect& r)
{
    const Rect outline[] = {{r.left, r.top, r.right, r.top + 1}, {r.left, r.bottom - 1, r.right, r.bottom},
                            {r.left, r.top, r.left + 1, r.bottom}, {r.right - 1, r.top, r.right, r.bottom}};
    for (const Rect& side : outline) gdi::fill_rect(fb, side, fb.bounds(), kText);
    draw_raised_edge(fb, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    const int inset = (r.width() - gdi::text_width("OK")) / 2;
    gdi::draw_text_in(fb, r, inset, "OK", kText);
    const Rect focus{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    for (int x = focus.left; x < focus.right; x += 2) {
        fb.row(focus.top)[x] = kText;
        fb.row(focus.bottom - 1)[x] = kText;
    }
    for (int y = focus.top; y < focus.bottom; y += 2) {
        fb.row(y)[focus.left] = kText;
        fb.row(y)[focus.right - 1] = kText;
    }
}

host::MessageBoxView render(const std::string& caption, const std::string& text, UINT style)
{
    host::MessageBoxView box;
    box.caption = caption;
    box.text = text;
    box.lines = split_lines(text);
    const BoxIcon icon = icon_for_style(style);
    const int icon_space = icon == BoxIcon::none ? 0 : kIconSize + kMargin;
    int text_width = 0;
    for (const std::string& line : box.lines) text_width = std::max(text_width, gdi::text_width(line));
    const int line_height = gdi::line_height() + 2;
    text_width = std::min(text_width, kMaxTextSide);
    const int text_height = std::min(kMaxTextSide, line_height * static_cast<int>(std::min<std::size_t>(box.lines.size(), kMaxTextSide)));
    const int body_height = icon == BoxIcon::none ? text_height : std::max(text_height, kIconSize);

    const int content_width = std::max(icon_space + text_width, 2 * kButtonWidth) + 2 * kMargin;
    const int content_height = kMargin + body_height + kMargin + kButtonHeight + kMargin;
    const int width = content_width + 2 * kDialogFrame;
    const int height = content_height + 2 * kDialogFrame + kCaptionHeight;
    box.content = {kDialogFrame, kDialogFrame + kCaptionHeight, kDialogFrame + content_width,
                   kDialogFrame + kCaptionHeight + content_height};

    auto picture = std::make_shared<gdi::Framebuffer>(width, height);
    gdi::Framebuffer& fb = *picture;
    gdi::fill_rect(fb, fb.bounds(), fb.bounds(), kFace);
    draw_raised_edge(fb, fb.bounds());
    const Rect title_bar{kDialogFrame, kDialogFrame, width - kDialogFrame, kDialogFrame + kCaptionHeight - 1};
    gdi::fill_rect(fb, title_bar, fb.bounds(), kSelection);
    box.close_box = {title_bar.right - 2 - kCaptionButtonWidth, title_bar.top + 2, title_bar.right - 2,
                     title_bar.top + 2 + kCaptionButtonHeight};
    gdi::draw_text_in(fb, {title_bar.left, title_bar.top, box.close_box.left - 2, title_bar.bottom}, 3, caption,
                      kSelectedText, gdi::Weight::bold);
    draw_caption_button(fb, box.close_box, CaptionButton::close);

    const Point body{box.content.left + kMargin, box.content.top + kMargin};
    draw_icon(fb, body, icon);
    const int text_top = body.y + (body_height - text_height) / 2;
    box.text_area = intersect({body.x + icon_space, text_top, body.x + icon_space + text_width, text_top + text_height},
                              fb.bounds());
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        gdi::draw_text(fb, {body.x + icon_space, text_top + static_cast<int>(i) * line_height}, box.lines[i], kText,
                       fb.bounds());
    }
    const int button_top = body.y + body_height + kMargin;
    const int button_left = box.content.left + (content_width - kButtonWidth) / 2;
    box.ok_button = {button_left, button_top, button_left + kButtonWidth, button_top + kButtonHeight};
    draw_button(fb, box.ok_button);
    box.picture = std::move(picture);
    return box;
}

OpenMessageBox shown_box;

}  // namespace

const OpenMessageBox* open_message_box() { return shown_box.view != nullptr ? &shown_box : nullptr; }

}  // namespace win32::user

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // A missing caption reads "Error", as documented. The owner, if any, takes no input while
    // the box runs.
    win32::user::Window* owner = win32::user::find_window(hWnd);
    const bool owner_was_enabled = owner != nullptr && !owner->disabled;
    if (owner_was_enabled) owner->disabled = true;
    const std::string caption = lpCaption != nullptr ? lpCaption : "Error";
    win32::host::MessageBoxView view = win32::user::render(caption, lpText != nullptr ? lpText : "", uType);
    win32::user::shown_box = {&view, uType};
    win32::a11y::message_box_shown(true);
    win32::host::current().message_box(view);
    win32::user::shown_box = {};
    win32::a11y::message_box_shown(false);
    if (owner_was_enabled && (owner = win32::user::find_window(hWnd)) != nullptr) owner->disabled = false;
    return IDOK;
}
