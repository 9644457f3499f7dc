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
    const int out_fd = mkstemp(out.data());
    const int err_fd = mkstemp(err.data());
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

std::size_t count_of(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

}  // namespace test_support
