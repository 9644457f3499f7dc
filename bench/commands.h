// What the whole-process benchmarks share: the "RUNS -- COMMAND A... -- COMMAND B..." command
// line, starting a command with its output thrown away, and medians.
#ifndef PLOTVANE_BENCH_COMMANDS_H
#define PLOTVANE_BENCH_COMMANDS_H

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct TwoCommands {
    int runs = 0;
    std::vector<char*> commands[2];  // each ends in nullptr, ready for execvp

    bool valid() const { return runs > 0 && commands[0].size() > 1 && commands[1].size() > 1; }
};

inline TwoCommands parse_two_commands(int argc, char** argv)
{
    TwoCommands parsed;
    int which = -1;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--" && which < 1) {
            ++which;
            continue;
        }
        if (which >= 0) parsed.commands[which].push_back(argv[i]);
    }
    parsed.runs = argc > 1 ? std::atoi(argv[1]) : 0;
    for (auto& command : parsed.commands) command.push_back(nullptr);
    return parsed;
}

// Forks and runs `argv` (nullptr-terminated) with standard output and error on /dev/null.
inline pid_t spawn_quiet(char* const* argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench

#endif
