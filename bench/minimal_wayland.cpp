// The floor for showing a first frame on Wayland: a wl_shm xdg-shell client that commits one
// 400 x 150 buffer after the first configure, then waits to be killed: the same picture
// Plotvane shows (its whole window, read raw from PICTURE: bench/picture_raw makes it), or
// without PICTURE the panel's grey.
//   minimal_wayland [PICTURE.raw]
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

// The three globals stay null until on_global binds them during main's roundtrip; main exits with
// 1 if one is still null after it.
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* wm_base = nullptr;
bool configured = false;

void on_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    // Version 4 is the first whose surfaces accept wl_surface_damage_buffer, which main calls; a
    // surface takes its version from the compositor object that creates it.
    if (std::strcmp(interface, "wl_compositor") == 0) {
        compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, "wl_shm") == 0) {
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, "xdg_wm_base") == 0) {
        wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

// The acknowledgement has to precede the commit that carries the buffer, and the flag ends main's
// first dispatch loop.
void on_configure(void*, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    configured = true;
}
const xdg_surface_listener surface_listener{on_configure};

}  // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    // Blocks until the server has answered the registry request, so on_global has run for the
    // globals it announced.
    wl_display_roundtrip(display);
    if (compositor == nullptr || shm == nullptr || wm_base == nullptr) return 1;
    wl_surface* surface = wl_compositor_create_surface(compositor);
    xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_set_title(toplevel, "minimal");
    // This commit has no buffer on purpose: it asks for the first configure, and xdg-shell makes
    // attaching a buffer before that a protocol error.
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) >= 0) {
    }
    constexpr int kWidth = 400, kHeight = 150, kStride = kWidth * 4;
    const int fd = memfd_create("minimal", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kStride * kHeight) != 0) return 1;
    // MAP_SHARED lets the compositor, which gets the same fd through the pool, see what is written
    // here: 1600 bytes a row, 240000 in all.
    auto* pixels = static_cast<uint32_t*>(mmap(nullptr, kStride * kHeight, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = 0xFF404040;
    if (argc == 2) {
        const int picture = open(argv[1], O_RDONLY);
        // A file shorter than 240000 bytes fails here; of a longer one only the first 240000 are
        // used.
        if (picture < 0 || read(picture, pixels, kStride * kHeight) != kStride * kHeight) return 1;
        close(picture);
        // picture_raw leaves the fourth byte zero, which ARGB8888 reads as fully transparent;
        // 0x00404040 becomes 0xFF404040.
        for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] |= 0xFF000000u;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, kStride * kHeight);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kStride, WL_SHM_FORMAT_ARGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
    wl_surface_commit(surface);
    // Keeps the connection, and with it the window, alive until the process is killed or
    // dispatching fails.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
