// The picture's write against the signals that would end the program: while it goes, every such
// signal (but one ignored when the program started) removes the temporary file and says in one
// line how far the picture got, then ends the program as it would have. A signal during a write
// lets that write return first, so that the count includes what it put through.
#ifndef PLOTVANE_TOOLS_STOP_SIGNALS_H
#define PLOTVANE_TOOLS_STOP_SIGNALS_H

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace tools {

// Catches the signals from its making to its end; `shown` is the target as the line names it.
// In place (a FIFO, a device, standard output) the line says how many bytes were written.
class StopSignalGuard {
public:
    StopSignalGuard(const std::string& shown, std::size_t total, bool in_place = false);
    ~StopSignalGuard();
    StopSignalGuard(const StopSignalGuard&) = delete;
    StopSignalGuard& operator=(const StopSignalGuard&) = delete;

private:
    std::vector<struct sigaction> previous_;
    std::vector<bool> caught_;
};

// The picture goes into the target in place after all (it is a FIFO or a device).
void mark_in_place();
// The picture is whole at its name: a signal now says nothing.
void mark_done();

// Every byte, or the errno of the write that failed. A non-blocking descriptor that is full
// (a pipe whose reader is slow) is waited for, not given up on.
int write_all(int fd, const std::vector<unsigned char>& bytes);

// A new temporary file in `directory`, readable and writable by the user only; errno on failure.
int create_temporary(int directory, std::string& name, int& fd);
// Renames the temporary file over the name, the signals held back until the bookkeeping agrees:
// a signal then finds the picture whole at its name, or finds the temporary file and removes it.
// Returns the rename's errno, or 0.
int rename_into_place(int directory, const std::string& temporary, const std::string& name);
void forget_temporary(int directory, const std::string& name);

}  // namespace tools

#endif
