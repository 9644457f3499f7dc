// Running a command line as a user would, with what it printed and how it ended.
#ifndef PLOTVANE_TESTS_SUPPORT_PROCESS_H
#define PLOTVANE_TESTS_SUPPORT_PROCESS_H

#include <filesystem>
#include <string>

namespace test_support {

struct Result {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string out;
    std::string err;
};

std::string read_file(const std::filesystem::path& path);
// How often `word` occurs in `text`, overlaps counted.
std::size_t count_of(const std::string& text, const std::string& word);

// The processor time a process has used so far, user and system, in milliseconds; -1 when it
// cannot be read.
long cpu_ms(int pid);

// Runs `command` through the shell, standard output and error caught in temporary files of
// their own, so that several runs may go at once.
Result run_captured(const std::string& command);

}  // namespace test_support

#endif
