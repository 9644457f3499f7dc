// Runs two commands alternately and compares the median wall time and the median peak resident
// memory of their whole processes, so that machine noise hits both alike.
//   process_race RUNS -- COMMAND A... -- COMMAND B...
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// What one run yields; peak_kib is ru_maxrss, which Linux counts in KiB.
struct Sample {
    double seconds;
    long peak_kib;
};

// The time spans fork, exec, the command's own work and its exit, up to the moment it is reaped.
Sample run_once(const std::vector<char*>& argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawn_quiet(argv.data());
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would give the largest peak
    // of the children reaped so far.
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // A failed exec ends up here too, since spawn_quiet's child then exits with 127; one failure
    // ends the whole race without printing medians.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "process_race: %s failed\n", argv[0]);
        std::exit(1);
    }
    return {elapsed.count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::TwoCommands parsed = bench::parse_two_commands(argc, argv);
    const auto& commands = parsed.commands;
    const int runs = parsed.runs;
    if (!parsed.valid()) {
        std::fprintf(stderr, "usage: process_race RUNS -- COMMAND A... -- COMMAND B...\n");
        return 2;
    }
    std::vector<double> seconds[2];
    std::vector<long> peaks[2];
    run_once(commands[0]);  // warm the page cache for both
    run_once(commands[1]);
    // With RUNS 3 the order is A B A B A B, three samples each.
    for (int i = 0; i < runs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const Sample s = run_once(commands[c]);
            seconds[c].push_back(s.seconds);
            peaks[c].push_back(s.peak_kib);
        }
    }
    // valid() requires runs above zero, so min_element and median have at least one sample to
    // read.
    for (int c = 0; c < 2; ++c) {
        std::printf("%s: min %.2f ms, median %.2f ms, peak %ld KiB\n", commands[c][0],
                    *std::min_element(seconds[c].begin(), seconds[c].end()) * 1e3, bench::median(seconds[c]) * 1e3,
                    bench::median(peaks[c]));
    }
    std::printf("wall time A / B: %.3f\n", bench::median(seconds[0]) / bench::median(seconds[1]));
    // The casts avoid integer division: 3000 against 2000 KiB prints 1.500, not 1.
    std::printf("peak memory A / B: %.3f\n", static_cast<double>(bench::median(peaks[0])) / static_cast<double>(bench::median(peaks[1])));
    return 0;
}
