// One full repaint of the program's window (erase, panel, curve) against the faster of two plain
// fills of the same framebuffer (memset, and non-temporal stores), the floor for writing every
// pixel once, at three sizes; and ComputeCurve against the 20 sines it takes. Google Benchmark
// gives each figure alone; the ratios come from alternating blocks in one run.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <string>
#include <vector>

#include "interleaved.h"
#include "plot/curve.h"
#include "shell/shell.h"
#include "win32/control.h"
#include "win32/host/headless.h"
#include "win32/user/window.h"

namespace {

struct Size {
    int width;
    int height;
};
constexpr Size kSizes[] = {{400, 150}, {1920, 1080}, {3840, 2160}};

// The program's window at a client size, the curve shown, every message handled.
HWND open_program_window(Size client)
{
    win32::reset();
    win32::host::install(std::make_unique<win32::host::HeadlessHost>());
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Kestrune";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_DLGMODALFRAME, "Kestrune", "Plotvane", WS_OVERLAPPEDWINDOW, 0, 0, 400, 150,
                                nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    win32::user::set_client_size(*win32::user::find_window(hwnd), client.width, client.height);
    MainWndProc(hwnd, WM_COMMAND, IDM_DRAW_FUNCTION, 0);
    win32::dispatch_pending();
    return hwnd;
}

win32::gdi::Pixels& pixels_of(HWND hwnd) { return win32::user::find_window(hwnd)->framebuffer->pixels; }

void repaint(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, TRUE);
    win32::dispatch_pending();
}

// Aligned as the layer's streaming loop is, so that neither figure is decided by where the code
// happens to fall.
__attribute__((aligned(64))) void clear(win32::gdi::Pixels& pixels)
{
    win32::gdi::Pixel* p = pixels.data();
    win32::gdi::Pixel* const end = p + pixels.size();
    while (p < end && (reinterpret_cast<std::uintptr_t>(p) & 15) != 0) *p++ = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 4; p += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
    while (p < end) *p++ = 0;
    _mm_sfence();
    benchmark::ClobberMemory();
}

// The plain fill: memset, which stays in the cache where the framebuffer fits in it.
__attribute__((aligned(64))) void set(win32::gdi::Pixels& pixels)
{
    std::memset(pixels.data(), 0, pixels.size() * sizeof pixels[0]);
    benchmark::ClobberMemory();
}

void compute_curve()
{
    ComputeCurve();
    benchmark::DoNotOptimize(plotState.curvePoints);
}

// The abscissas ComputeCurve samples, formed the same way.
const std::array<double, kCurvePointCount>& abscissas()
{
    static const auto values = [] {
        std::array<double, kCurvePointCount> q{};
        for (int i = 0; i < kCurvePointCount; ++i) {
            q[static_cast<std::size_t>(i)] =
                static_cast<double>(i) * static_cast<double>(kSampleSpan) / static_cast<double>(kSampleDivisor);
        }
        return q;
    }();
    return values;
}

void twenty_sines()
{
    const auto& q = abscissas();
    benchmark::DoNotOptimize(q);
    for (double x : q) benchmark::DoNotOptimize(std::sin(x));
}

void BM_Repaint(benchmark::State& state)
{
    const Size size = kSizes[state.range(0)];
    HWND hwnd = open_program_window(size);
    for (auto _ : state) repaint(hwnd);
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}

void BM_StreamingFill(benchmark::State& state)
{
    auto& pixels = pixels_of(open_program_window(kSizes[state.range(0)]));
    for (auto _ : state) clear(pixels);
}

void BM_ComputeCurve(benchmark::State& state)
{
    clientRect = {10, 10, 374, 86};
    for (auto _ : state) compute_curve();
}

void BM_TwentySines(benchmark::State& state)
{
    for (auto _ : state) twenty_sines();
}

void BM_Memset(benchmark::State& state)
{
    auto& pixels = pixels_of(open_program_window(kSizes[state.range(0)]));
    for (auto _ : state) set(pixels);
}

BENCHMARK(BM_Repaint)->DenseRange(0, 2);
BENCHMARK(BM_StreamingFill)->DenseRange(0, 2);
BENCHMARK(BM_Memset)->DenseRange(0, 2);
BENCHMARK(BM_ComputeCurve);
BENCHMARK(BM_TwentySines);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nside by side, median of alternating blocks:\n");
    for (const Size size : kSizes) {
        HWND hwnd = open_program_window(size);
        auto& pixels = pixels_of(hwnd);
        // The floor is the faster of the two plain fills at this size: the larger ratio.
        const double streaming = bench::interleaved_ratio([hwnd] { repaint(hwnd); }, [&pixels] { clear(pixels); });
        const double plain = bench::interleaved_ratio([hwnd] { repaint(hwnd); }, [&pixels] { set(pixels); });
        const double ratio = std::max(streaming, plain);
        const std::string label = "repaint / fastest fill (" + std::string(plain > streaming ? "memset" : "streaming") + "), " +
                                  std::to_string(size.width) + "x" + std::to_string(size.height);
        // The target is for the largest frame; the smaller ones show how the cost grows with area.
        if (size.width == 3840) {
            bench::report_ratio(label, ratio, 1.2);
        } else {
            bench::report_value(label, ratio);
        }
    }
    clientRect = {10, 10, 374, 86};
    bench::report_ratio("ComputeCurve / 20 sines", bench::interleaved_ratio(compute_curve, twenty_sines), 1.5);
    win32::reset();
    benchmark::Shutdown();
    return 0;
}
