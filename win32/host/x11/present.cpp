// Pictures into the X window: MIT-SHM for large ones; otherwise bands of equal rows made of a
// few flat runs as server-side fills, and the rest as XPutImage of the framebuffer itself where
// its layout is the visual's, else converted through a staging image. The framebuffer is at the
// window's scale already: every pixel goes as it is.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "win32/host/x11/calls.h"
#include "win32/host/x11/host.h"

namespace win32::host::x11 {

void X11Host::prepare(const Surface& surface)
{
    if (window_ != 0 || destroyed_) return;
    surface_ = surface;
    create_window(surface);
    xlib.XFlush(display_);
}

void X11Host::present(const Surface& surface, const std::vector<Rect>& dirty)
{
    surface_ = surface;
    const Rect shown = surface.below_caption;
    if (window_ == 0 && !destroyed_) create_window(surface);
    if (window_ == 0) return;
    presented_ = true;
    if (shown.width() != image_width_ || shown.height() != image_height_) {
        resize_image(shown.width(), shown.height());
        update_size_hints();
        paint_beyond_picture();
    }
    // Until the server first exposes the window, what is put is lost (a window manager maps it
    // later): the whole picture goes once, on that first exposure.
    if (!exposed_) return;
    for (const Rect& area : dirty) put(intersect(area, shown));
    flush_after_put();
}

void X11Host::flush_after_put()
{
    // Waiting for the server keeps the shared image safe to rewrite and never lets frames
    // pile up in the connection; XPutImage's pixels are in the request, so sending is enough.
    if (shm_image_ != nullptr) {
        xlib.XSync(display_, False);
    } else {
        xlib.XFlush(display_);
    }
}

// Where the X window is larger than the picture (held at the maximum client size), black.
void X11Host::paint_beyond_picture()
{
    if (window_ == 0) return;
    const Size picture = device_size(surface_.below_caption);
    const int width = picture.width;
    const int height = picture.height;
    xlib.XSetForeground(display_, gc_, 0);
    if (window_width_ > width) {
        xlib.XFillRectangle(display_, window_, gc_, width, 0, static_cast<unsigned>(window_width_ - width),
                       static_cast<unsigned>(window_height_));
    }
    if (window_height_ > height) {
        xlib.XFillRectangle(display_, window_, gc_, 0, height, static_cast<unsigned>(window_width_),
                       static_cast<unsigned>(window_height_ - height));
    }
}

// The image header goes; the segment under it stays for the next size.
void X11Host::drop_shm_image()
{
    if (shm_image_ == nullptr) return;
    shm_image_->data = nullptr;
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
}

void X11Host::free_shm()
{
    drop_shm_image();
    if (shm_bytes_ == 0) return;
    xlib.XShmDetach(display_, &shm_info_);
    xlib.XSync(display_, False);
    shmdt(shm_info_.shmaddr);
    shm_bytes_ = 0;
}

// A shared segment that only grows (and shrinks back once the picture is under a quarter of
// it), with a new image header over it for each size; on any failure, XPutImage.
bool X11Host::attach_segment(std::size_t bytes)
{
    free_shm();
    shm_info_ = {};
    shm_info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_info_.shmid < 0) return false;
    void* address = shmat(shm_info_.shmid, nullptr, 0);
    shm_info_.shmaddr = address == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(address);
    shm_info_.readOnly = False;
    x_error_seen = false;
    const bool attached = shm_info_.shmaddr != nullptr && xlib.XShmAttach(display_, &shm_info_) &&
                          (xlib.XSync(display_, False), !x_error_seen);
    shmctl(shm_info_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (!attached) {
        if (shm_info_.shmaddr != nullptr) shmdt(shm_info_.shmaddr);
        return false;
    }
    shm_bytes_ = bytes;
    return true;
}

void X11Host::resize_image(int width, int height)
{
    image_width_ = width;
    image_height_ = height;
    const Size device = device_size({0, 0, width, height});
    const long pixels = static_cast<long>(device.width) * device.height;
    if (!shm_checked_ && shm_allowed_ && pixels >= kSharedMemoryPixels) {
        shm_checked_ = true;
        use_shm_ = load_shared_memory_calls() && xlib.XShmQueryExtension(display_) != False;
    }
    if (!use_shm_) return;
    drop_shm_image();
    if (width <= 0 || height <= 0) return;
    const auto w = static_cast<unsigned>(device.width);
    const auto h = static_cast<unsigned>(device.height);
    // The header only points at the segment record, so it is made before the segment.
    XImage* header = xlib.XShmCreateImage(display_, visual_.visual, static_cast<unsigned>(visual_.depth), ZPixmap,
                                     nullptr, &shm_info_, w, h);
    if (header == nullptr) {
        use_shm_ = false;
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(header->bytes_per_line) * h;
    if ((bytes > shm_bytes_ || bytes < shm_bytes_ / 4) && !attach_segment(bytes)) {
        XDestroyImage(header);
        use_shm_ = false;
        return;
    }
    header->data = shm_info_.shmaddr;
    shm_image_ = header;
}

namespace {

constexpr int kMostFillsARow = 8;

// The runs of one colour across a row, as long as there are few of them: a row that is flat
// but for a handful of edges (a margin, the panel) is filled by the server, not sent.
int runs_of(const gdi::Pixel* row, int width, std::array<std::pair<int, gdi::Pixel>, kMostFillsARow>& runs)
{
    int count = 0;
    for (int x = 0; x < width;) {
        if (count == kMostFillsARow) return -1;
        int end = x + 1;
        while (end < width && row[end] == row[x]) ++end;
        runs[static_cast<std::size_t>(count++)] = {end - x, row[x]};
        x = end;
    }
    return count;
}

}  // namespace

// Bands of equal rows made of a few flat runs go as server-side fills; the rest as images.
// Only where the server's pixels are the framebuffer's (a 24-bit TrueColor visual): a fill's
// colour is then the pixel itself.
void X11Host::put(const Rect& logical)
{
    if (logical.empty() || window_ == 0) return;
    const gdi::Framebuffer& fb = *surface_.framebuffer;
    const Rect area = intersect(to_device(logical, fb.scale), fb.device_bounds());
    if (area.empty()) return;
    if ((use_shm_ && shm_image_ != nullptr) || !format_.is_native()) {
        put_image(area);
        return;
    }
    const Point shown = to_device(Point{surface_.below_caption.left, surface_.below_caption.top}, fb.scale);
    std::array<std::pair<int, gdi::Pixel>, kMostFillsARow> runs{};
    int image_from = -1;  // the first row of the image band being gathered
    unsigned long foreground = ~0ul;
    for (int y = area.top; y < area.bottom;) {
        const gdi::Pixel* row = fb.row(y) + area.left;
        const int count = runs_of(row, area.width(), runs);
        int end = y + 1;
        if (count > 0) {
            while (end < area.bottom && std::memcmp(fb.row(end) + area.left, row, static_cast<std::size_t>(area.width()) * 4) == 0) ++end;
        }
        if (count < 0) {
            if (image_from < 0) image_from = y;
            y = end;
            continue;
        }
        if (image_from >= 0) put_image({area.left, image_from, area.right, y});
        image_from = -1;
        int x = area.left;
        for (int i = 0; i < count; ++i) {
            const auto [length, pixel] = runs[static_cast<std::size_t>(i)];
            if (pixel != foreground) xlib.XSetForeground(display_, gc_, foreground = pixel);
            xlib.XFillRectangle(display_, window_, gc_, x - shown.x, y - shown.y, static_cast<unsigned>(length),
                                static_cast<unsigned>(end - y));
            x += length;
        }
        y = end;
    }
    if (image_from >= 0) put_image({area.left, image_from, area.right, area.bottom});
}

void X11Host::put_image(const Rect& area)
{
    const gdi::Framebuffer& fb = *surface_.framebuffer;
    const Point shown = to_device(Point{surface_.below_caption.left, surface_.below_caption.top}, fb.scale);
    const int dst_x = area.left - shown.x;
    const int dst_y = area.top - shown.y;
    const auto width = static_cast<unsigned>(area.width());
    const auto height = static_cast<unsigned>(area.height());
    if (use_shm_ && shm_image_ != nullptr) {
        convert_area(format_, fb, area, shm_image_->data, static_cast<std::size_t>(shm_image_->bytes_per_line),
                     {dst_x, dst_y});
        xlib.XShmPutImage(display_, window_, gc_, shm_image_, dst_x, dst_y, dst_x, dst_y, width, height, False);
        return;
    }
    if (format_.is_native()) {
        if (XImage* image = wrapped(fb)) {
            xlib.XPutImage(display_, window_, gc_, image, area.left, area.top, dst_x, dst_y, width, height);
        }
        return;
    }
    put_converted(window_, gc_, fb, area, {dst_x, dst_y});
}

// The framebuffer itself as an image, no copy; made again only when its memory or size moves.
XImage* X11Host::wrapped(const gdi::Framebuffer& fb)
{
    char* data = reinterpret_cast<char*>(const_cast<gdi::Pixel*>(fb.pixels.data()));
    if (wrapped_ != nullptr && wrapped_->data == data && wrapped_->width == fb.device_width &&
        wrapped_->height == fb.device_height) {
        return wrapped_;
    }
    release_wrapped();
    wrapped_ = xlib.XCreateImage(display_, visual_.visual, static_cast<unsigned>(visual_.depth), ZPixmap, 0, data,
                            static_cast<unsigned>(fb.device_width), static_cast<unsigned>(fb.device_height), 32,
                            fb.device_width * 4);
    return wrapped_;
}

void X11Host::release_wrapped()
{
    if (wrapped_ == nullptr) return;
    wrapped_->data = nullptr;
    XDestroyImage(wrapped_);
    wrapped_ = nullptr;
}

// One XPutImage of `area` (device pixels) converted through a staging image.
void X11Host::put_converted(::Window target, GC gc, const gdi::Framebuffer& fb, const Rect& area, Point at)
{
    const auto width = static_cast<unsigned>(area.width());
    const auto height = static_cast<unsigned>(area.height());
    XImage* image = xlib.XCreateImage(display_, visual_.visual, static_cast<unsigned>(visual_.depth), ZPixmap, 0,
                                 nullptr, width, height, format_.bytes_per_pixel * 8, 0);
    if (image == nullptr) return;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
    staging_.resize(std::max(staging_.size(), bytes));
    image->data = staging_.data();
    convert_area(format_, fb, area, image->data, static_cast<std::size_t>(image->bytes_per_line), {0, 0});
    xlib.XPutImage(display_, target, gc, image, 0, 0, at.x, at.y, width, height);
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace win32::host::x11
