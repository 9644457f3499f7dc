// Presenting a full 1920 x 1080 frame through the X11 host with MIT-SHM and with plain
// XPutImage, side by side in one run (needs DISPLAY; bench/run starts an Xvfb).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>

#include "interleaved.h"
#include "win32/host/x11.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kMenuBar = 19;

struct Presenter {
    std::unique_ptr<win32::host::Host> host;
    win32::host::Surface surface;
};

// A host with or without shared memory, showing a 1920 x 1080 client area and its menu bar.
Presenter open_presenter(bool shared_memory)
{
    setenv("W32_X11_SHM", shared_memory ? "1" : "0", 1);
    Presenter p{win32::host::open_x11_host(), {}};
    if (p.host == nullptr) return p;
    auto fb = std::make_shared<win32::gdi::Framebuffer>(kWidth, kHeight + kMenuBar);
    for (std::size_t i = 0; i < fb->pixels.size(); ++i) fb->pixels[i] = static_cast<win32::gdi::Pixel>(i * 2654435761u);
    p.surface.id = 1;
    p.surface.framebuffer = fb;
    p.surface.below_caption = {0, 0, kWidth, kHeight + kMenuBar};
    p.surface.client = {0, kMenuBar, kWidth, kHeight + kMenuBar};
    p.surface.title = shared_memory ? "MIT-SHM" : "XPutImage";
    p.surface.class_name = "Bench";
    p.host->present(p.surface, {p.surface.below_caption});
    // Until the server has exposed the window nothing is put: its first exposure is taken in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        p.host->next_event(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return p;
}

void present_frames(benchmark::State& state, bool shared_memory)
{
    Presenter p = open_presenter(shared_memory);
    if (p.host == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    const std::vector<win32::Rect> whole{p.surface.below_caption};
    for (auto _ : state) p.host->present(p.surface, whole);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kWidth) * (kHeight + kMenuBar) * 4);
}

void BM_PresentShm(benchmark::State& state) { present_frames(state, true); }
void BM_PresentXPutImage(benchmark::State& state) { present_frames(state, false); }

BENCHMARK(BM_PresentShm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentXPutImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Presenter shm = open_presenter(true);
    Presenter plain = open_presenter(false);
    if (shm.host == nullptr || plain.host == nullptr) return 1;
    const std::vector<win32::Rect> whole{shm.surface.below_caption};
    const double ratio = bench::interleaved_ratio([&] { shm.host->present(shm.surface, whole); },
                                                  [&] { plain.host->present(plain.surface, whole); }, 11, 0.05);
    std::printf("\nside by side, median of alternating blocks:\n");
    bench::report_ratio("present 1920x1080: MIT-SHM / XPutImage", ratio, 1.0);
    benchmark::Shutdown();
    return 0;
}
