/*
 * Runs shell commands with their output captured, and reads what tests need to know about files,
 * text and running processes. Both the captured output and the /proc statistics go through the
 * same whole-file reader, which gives an empty string for a file that cannot be opened.
 */
#include "process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Result run_captured(const std::string& command)
{
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string out = (temporary / "plotvane-test-out-XXXXXX").string();
    std::string err = (temporary / "plotvane-test-err-XXXXXX").string();
    // mkstemp fills in the XXXXXX in place, so out and err name real, unique files from here on.
    // The descriptors are closed because the shell reopens the files by name.
    const int out_fd = mkstemp(out.data());
    const int err_fd = mkstemp(err.data());
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    // The redirections bind to the last command in the string: in "umask 022; tool" they cover
    // tool. A list needs parentheses to be captured whole.
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

std::size_t count_of(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    // The search resumes one character after the last match's start, so "aa" is found twice in
    // "aaa".
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

long cpu_ms(int pid)
{
    // /proc/PID/stat: the command in parentheses, then the fields from the state on; utime and
    // stime are the 14th and 15th of all.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself contain spaces or a ')', so the last one ends it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long user = -1, system = -1;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    if (user < 0 || system < 0) return -1;
    // Clock ticks become milliseconds: at 100 ticks a second, 7 + 3 ticks give 100.
    return (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
}

}  // namespace test_support
