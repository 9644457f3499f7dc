// One full repaint of the program's window (erase, panel, curve) against one memset of the same
// framebuffer, at three sizes; and ComputeCurve against the 20 sines it takes.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "plot/curve.h"
#include "interleaved.h"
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

void BM_Repaint(benchmark::State& state)
{
    const Size size = kSizes[state.range(0)];
    HWND hwnd = open_program_window(size);
    for (auto _ : state) {
        InvalidateRect(hwnd, nullptr, TRUE);
        win32::dispatch_pending();
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
    win32::reset();
}

void BM_Memset(benchmark::State& state)
{
    const Size size = kSizes[state.range(0)];
    HWND hwnd = open_program_window(size);
    auto& pixels = win32::user::find_window(hwnd)->framebuffer->pixels;
    for (auto _ : state) {
        std::memset(pixels.data(), 0, pixels.size() * sizeof pixels[0]);
        benchmark::ClobberMemory();
    }
    win32::reset();
}

void BM_ComputeCurve(benchmark::State& state)
{
    clientRect = {10, 10, 374, 86};
    for (auto _ : state) {
        ComputeCurve();
        benchmark::DoNotOptimize(plotState.curvePoints);
    }
}

void BM_TwentySines(benchmark::State& state)
{
    double abscissas[kCurvePointCount];
    for (int i = 0; i < kCurvePointCount; ++i) {
        abscissas[i] = static_cast<double>(i) * static_cast<double>(kSampleSpan) / static_cast<double>(kSampleDivisor);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(abscissas);
        for (double q : abscissas) benchmark::DoNotOptimize(std::sin(q));
    }
}

BENCHMARK(BM_Repaint)->DenseRange(0, 2);
BENCHMARK(BM_Memset)->DenseRange(0, 2);
BENCHMARK(BM_ComputeCurve);
BENCHMARK(BM_TwentySines);

double twenty_sines_abscissas[kCurvePointCount];

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nside by side, median of alternating blocks:\n");
    for (const Size size : kSizes) {
        HWND hwnd = open_program_window(size);
        auto& pixels = win32::user::find_window(hwnd)->framebuffer->pixels;
        const double ratio = bench::interleaved_ratio(
            [hwnd] {
                InvalidateRect(hwnd, nullptr, TRUE);
                win32::dispatch_pending();
            },
            [&pixels] {
                std::memset(pixels.data(), 0, pixels.size() * sizeof pixels[0]);
                benchmark::ClobberMemory();
            });
        const std::string label = "repaint / memset, " + std::to_string(size.width) + "x" + std::to_string(size.height);
        // The target is for the largest frame; the smaller ones show how the cost grows with area.
        if (size.width == 3840) {
            bench::report_ratio(label, ratio, 2.5);
        } else {
            bench::report_value(label, ratio);
        }
        win32::reset();
    }
    for (int i = 0; i < kCurvePointCount; ++i) {
        twenty_sines_abscissas[i] =
            static_cast<double>(i) * static_cast<double>(kSampleSpan) / static_cast<double>(kSampleDivisor);
    }
    clientRect = {10, 10, 374, 86};
    const double curve = bench::interleaved_ratio(
        [] {
            ComputeCurve();
            benchmark::DoNotOptimize(plotState.curvePoints);
        },
        [] {
            benchmark::DoNotOptimize(twenty_sines_abscissas);
            for (double q : twenty_sines_abscissas) benchmark::DoNotOptimize(std::sin(q));
        });
    bench::report_ratio("ComputeCurve / 20 sines", curve, 1.5);
    benchmark::Shutdown();
    return 0;
}
