// Ratios of two operations timed in alternating blocks, so that whatever else the machine is
// doing slows both alike; the median of the blocks' ratios is reported.
#ifndef PLOTVANE_BENCH_INTERLEAVED_H
#define PLOTVANE_BENCH_INTERLEAVED_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

template <typename Operation>
double seconds_for(Operation& operation, long repetitions)
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < repetitions; ++i) operation();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Repetitions so that one block of `operation` lasts at least `block` seconds.
template <typename Operation>
long calibrate(Operation& operation, double block)
{
    long repetitions = 1;
    while (seconds_for(operation, repetitions) < block) repetitions *= 2;
    return repetitions;
}

// Median over `blocks` of (time of a) / (time of b).
template <typename A, typename B>
double interleaved_ratio(A a, B b, int blocks = 21, double block_seconds = 0.005)
{
    const long reps_a = calibrate(a, block_seconds);
    const long reps_b = calibrate(b, block_seconds);
    std::vector<double> ratios;
    for (int i = 0; i < blocks; ++i) {
        const double ta = seconds_for(a, reps_a) / static_cast<double>(reps_a);
        const double tb = seconds_for(b, reps_b) / static_cast<double>(reps_b);
        ratios.push_back(ta / tb);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

inline void report_value(const std::string& label, double ratio)
{
    std::printf("%-44s %6.2f\n", label.c_str(), ratio);
}

inline bool report_ratio(const std::string& label, double ratio, double target)
{
    std::printf("%-44s %6.2f   (target <= %.2f) %s\n", label.c_str(), ratio, target, ratio <= target ? "met" : "MISSED");
    return ratio <= target;
}

}  // namespace bench

#endif
