#include "win32/gdi/framebuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace win32::gdi {
namespace {

std::size_t area(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }

// Below this a picture comes from the heap, zeroed; above, from a mapping of its own.
constexpr std::size_t kMappedBytes = std::size_t{64} << 10;

std::size_t mapped_size(std::size_t bytes)
{
    const std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

}  // namespace

template <typename T>
T* PixelAllocator<T>::allocate(std::size_t n)
{
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) {
        void* p = std::calloc(n, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void* p = mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_POPULATE_WRITE
    madvise(p, mapped_size(bytes), MADV_POPULATE_WRITE);  // where the kernel has it; else page by page
#endif
    return static_cast<T*>(p);
}

template <typename T>
void PixelAllocator<T>::deallocate(T* p, std::size_t n) noexcept
{
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) {
        std::free(p);
    } else {
        munmap(p, mapped_size(bytes));
    }
}

template struct PixelAllocator<Pixel>;

void Framebuffer::resize(int logical_w, int logical_h, bool keep, Scale s)
{
    keep = keep && s == scale;
    const int w = to_device(logical_w, s);
    const int h = to_device(logical_h, s);
    const std::size_t needed = area(w, h);
    const bool reallocate = needed > pixels.capacity() || needed < pixels.capacity() / 4;
    if (reallocate) {
        Pixels fresh;
        if (!keep) Pixels().swap(pixels);  // give the old memory back first
        fresh.resize(needed);
        if (keep) {
            const int rows = std::min(device_height, h);
            const int columns = std::min(device_width, w);
            for (int y = 0; y < rows; ++y) std::copy_n(row(y), columns, fresh.data() + area(y, w));
        }
        pixels.swap(fresh);
    } else if (keep && w != device_width) {
        // Rows move inside the one buffer: towards the start when rows get shorter, towards the
        // end (last row first) when they get longer.
        const int rows = std::min(device_height, h);
        const std::size_t columns = static_cast<std::size_t>(std::min(device_width, w));
        if (needed > pixels.size()) pixels.resize(needed);
        auto move_row = [&](int y) {
            std::memmove(pixels.data() + area(y, w), pixels.data() + area(y, device_width), columns * sizeof(Pixel));
        };
        if (w < device_width) {
            for (int y = 1; y < rows; ++y) move_row(y);
        } else {
            for (int y = rows - 1; y >= 1; --y) move_row(y);
        }
        pixels.resize(needed);
    } else {
        pixels.resize(needed);
    }
    width = logical_w;
    height = logical_h;
    scale = s;
    device_width = w;
    device_height = h;
}

}  // namespace win32::gdi
