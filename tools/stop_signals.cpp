#include "tools/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "win32/control.h"

namespace tools {
namespace {

using Bytes = std::vector<unsigned char>;

// How far a write into a FIFO, device or standard output got, for the signal handler's line.
std::atomic<std::size_t> bytes_written{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read in a signal handler");

// A stop signal that came during a write waits for that write to return (the handler lets it
// be interrupted), so that the line counts what the write itself had put through.
volatile sig_atomic_t writing = 0;
volatile sig_atomic_t deferred_signal = 0;
[[noreturn]] void stop_now(int signal_number);

// The temporary file while it exists, for the handlers of the signals that would end the
// process: they remove it and say so in one line. Written before the file is created, with
// those signals blocked, so a signal finds either no file or a name that is ours.
struct Pending {
    int directory = -1;
    char name[64] = {};
    // "<program>: stopped by a signal; " and the target's printable name, for the line.
    char head[448] = {};
    std::size_t head_length = 0;
    std::size_t total = 0;       // the picture's size
    bool in_place = false;       // written into a FIFO or device: bytes_written says how far
    volatile sig_atomic_t done = 0;  // the picture is whole at its name: nothing to say
};
Pending pending;
// Every signal whose default action ends the process, but SIGPIPE (the layer ignores it, so a
// reader gone is a failed write) and SIGXFSZ (ignored while writing: ulimit -f fails the
// write). The real-time signals end it too; they are caught from SIGRTMIN on.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                                SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
// The signals the faulting instruction itself raises: never deferred, as returning from the
// handler would run that instruction again.
bool raised_by_fault(int signal_number)
{
    return signal_number == SIGILL || signal_number == SIGTRAP || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGSEGV || signal_number == SIGSYS || signal_number == SIGABRT;
}

// Those signals and the real-time ones, counted once.
const std::vector<int>& stop_signals()
{
    static const std::vector<int> all = [] {
        std::vector<int> list(std::begin(kStopSignals), std::end(kStopSignals));
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
        return list;
    }();
    return all;
}

// A number in decimal, for the handler, which may not call printf.
std::size_t format_number(std::size_t value, char* out)
{
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

extern "C" void on_stop_signal(int signal_number)
{
    if (writing != 0 && !raised_by_fault(signal_number)) {
        // The write returns, interrupted, and the line follows with its count. Should the signal
        // have come just before the write began, the alarm interrupts the write within a second.
        if (deferred_signal == 0) {
            deferred_signal = signal_number;
            ::alarm(1);
        }
        return;
    }
    stop_now(signal_number);
}

// Removes the temporary file, says how far the picture got, and ends the process by the signal.
void stop_now(int signal_number)
{
    if (pending.directory >= 0 && pending.name[0] != '\0') ::unlinkat(pending.directory, pending.name, 0);
    if (pending.done == 0 && pending.head_length > 0) {
        // "... 'x.png' not written", or for a FIFO or device how much of the picture reached it.
        char line[sizeof pending.head + 96];
        std::memcpy(line, pending.head, pending.head_length);
        std::size_t n = pending.head_length;
        const std::size_t written = bytes_written;
        if (pending.in_place && written > 0) {
            static constexpr char kOnly[] = ": only ";
            std::memcpy(line + n, kOnly, sizeof kOnly - 1);
            n += sizeof kOnly - 1;
            n += format_number(written, line + n);
            static constexpr char kOf[] = " of ";
            std::memcpy(line + n, kOf, sizeof kOf - 1);
            n += sizeof kOf - 1;
            n += format_number(pending.total, line + n);
            static constexpr char kBytes[] = " bytes written\n";
            std::memcpy(line + n, kBytes, sizeof kBytes - 1);
            n += sizeof kBytes - 1;
        } else {
            static constexpr char kNot[] = " not written\n";
            std::memcpy(line + n, kNot, sizeof kNot - 1);
            n += sizeof kNot - 1;
        }
        [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, line, n);
    }
    ::signal(signal_number, SIG_DFL);
    // The signal is held while its handler runs: let through now, it ends the process here.
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);  // not reached: the signal ends the process
}

sigset_t stop_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : stop_signals()) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

int write_all(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    bytes_written = 0;
    while (done < bytes.size()) {
        // In pieces, so that a signal's line can say how much a FIFO's reader was given.
        constexpr std::size_t kPiece = 64 * 1024;
        writing = 1;
        if (deferred_signal != 0) stop_now(deferred_signal);
        const ssize_t n = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kPiece));
        writing = 0;
        if (n > 0) bytes_written = done + static_cast<std::size_t>(n);
        if (deferred_signal != 0) stop_now(deferred_signal);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
        bytes_written = done;
    }
    return 0;
}
StopSignalGuard::StopSignalGuard(const std::string& shown, std::size_t total, bool in_place)
{
    pending.in_place = in_place;
    writing = 0;
    deferred_signal = 0;
    const std::string head = std::string(win32::program_name()) + ": stopped by a signal; " + shown;
    pending.head_length = std::min(head.size(), sizeof pending.head);
    std::memcpy(pending.head, head.data(), pending.head_length);
    pending.total = total;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    const std::vector<int>& signals = stop_signals();
    previous_.resize(signals.size());
    caught_.resize(signals.size());
    // Set and read back in one call; one ignored at the start is given its SIG_IGN again.
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ::sigaction(signals[i], &action, &previous_[i]);
        caught_[i] = previous_[i].sa_handler != SIG_IGN;
        if (!caught_[i]) ::sigaction(signals[i], &previous_[i], nullptr);
    }
}

StopSignalGuard::~StopSignalGuard()
{
    // With nothing pending the handler does what the default action does (the signal ends the
    // program): only a handler of someone else's is put back.
    const std::vector<int>& signals = stop_signals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (caught_[i] && previous_[i].sa_handler != SIG_DFL) ::sigaction(signals[i], &previous_[i], nullptr);
    }
    pending = {};
}

void mark_in_place() { pending.in_place = true; }

void mark_done() { pending.done = 1; }

int create_temporary(int directory, std::string& name, int& fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno ? errno : EIO;
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        name = ".plotvane-snapshot.";
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const sigset_t stops = stop_signal_set();
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &stops, &before);
        std::memcpy(pending.name, name.c_str(), name.size() + 1);
        pending.directory = directory;
        fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const int error = fd < 0 ? errno : 0;
        if (fd < 0) pending.name[0] = '\0';
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd >= 0) return 0;
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int rename_into_place(int directory, const std::string& temporary, const std::string& name)
{
    const sigset_t stops = stop_signal_set();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    // A rename never follows a link at the name: whatever took the name meanwhile is replaced
    // itself, in this directory, and nothing elsewhere is touched.
    const int error = ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0 ? 0 : errno;
    if (error == 0) {
        pending.name[0] = '\0';
        pending.done = 1;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return error;
}

void forget_temporary(int directory, const std::string& name)
{
    const sigset_t stops = stop_signal_set();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    ::unlinkat(directory, name.c_str(), 0);
    pending.name[0] = '\0';
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace tools
