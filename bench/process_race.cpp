// Runs two commands alternately and compares the median wall time and the median peak resident
// memory of their whole processes, so that machine noise hits both alike.
//   process_race RUNS -- COMMAND A... -- COMMAND B...
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double seconds;
    long peak_kib;
};

Sample run_once(const std::vector<char*>& argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "process_race: %s failed\n", argv[0]);
        std::exit(1);
    }
    return {elapsed.count(), usage.ru_maxrss};
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<char*>> commands(2);
    int which = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--" && which < 1) {
            ++which;
            continue;
        }
        if (which >= 0) commands[static_cast<std::size_t>(which)].push_back(argv[i]);
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (runs <= 0 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "usage: process_race RUNS -- COMMAND A... -- COMMAND B...\n");
        return 2;
    }
    for (auto& command : commands) command.push_back(nullptr);
    std::vector<double> seconds[2];
    std::vector<long> peaks[2];
    run_once(commands[0]);  // warm the page cache for both
    run_once(commands[1]);
    for (int i = 0; i < runs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const Sample s = run_once(commands[static_cast<std::size_t>(c)]);
            seconds[c].push_back(s.seconds);
            peaks[c].push_back(s.peak_kib);
        }
    }
    for (int c = 0; c < 2; ++c) {
        std::printf("%s: median %.2f ms, peak %ld KiB\n", commands[static_cast<std::size_t>(c)][0],
                    median(seconds[c]) * 1e3, median(peaks[c]));
    }
    std::printf("wall time A / B: %.3f\n", median(seconds[0]) / median(seconds[1]));
    std::printf("peak memory A / B: %.3f\n", static_cast<double>(median(peaks[0])) / static_cast<double>(median(peaks[1])));
    return 0;
}
